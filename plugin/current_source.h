// The importer's current source as both sides see it. The importer keeps a link to the last
// sequential source it made so that Update can replace it, but the host owns that source and
// may release it first; sources also outlive importers. The link is shared: the source clears
// it when it is destroyed, and whichever side goes last frees it.
#pragma once

#include <memory>
#include <mutex>

#include "composite/cliprow_av_source.h"

namespace Zentro
{

class CCurrentSourceLink
{
public:
    // The source linked now (null once it was destroyed), unlinked by this call.
    IAVSource* Take();
    void Set(IAVSource* source);
    // Called by a dying source: unlinks it when it is still the linked one.
    void Forget(const IAVSource* source);

private:
    std::mutex mutex_;
    IAVSource* source_ = nullptr;
};

// A sequential source that tells its link when it goes.
class CLinkedAVSource final : public CCliprowAVSource
{
public:
    CLinkedAVSource(IAVHost* host, const CCliprowTimeLine& timeline,
                    std::shared_ptr<CCurrentSourceLink> link);
    ~CLinkedAVSource() override;

private:
    std::shared_ptr<CCurrentSourceLink> link_;
};

} // namespace Zentro
