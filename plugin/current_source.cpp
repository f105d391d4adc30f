/*
 * Keeps a source pointer that two owners may drop at different times, with a mutex around each
 * access to it.
 */
#include "plugin/current_source.h"

#include <utility>

namespace Zentro
{

IAVSource* CCurrentSourceLink::Take()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(source_, nullptr);
}

void CCurrentSourceLink::Set(IAVSource* source)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    source_ = source;
}

void CCurrentSourceLink::Forget(const IAVSource* source)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The comparison lets an older source die without unlinking a newer one set since.
    if (source_ == source)
        source_ = nullptr;
}

CLinkedAVSource::CLinkedAVSource(IAVHost* host, const CCliprowTimeLine& timeline,
                                 std::shared_ptr<CCurrentSourceLink> link)
    : CCliprowAVSource(host, timeline), link_(std::move(link))
{
}

CLinkedAVSource::~CLinkedAVSource()
{
    // Runs before the base destructor, while the source is still whole.
    link_->Forget(this);
}

} // namespace Zentro
