// Watches which items a sequential source opens, so a render can name the clips that were
// skipped (missing or failing to open) and warn about each, or fail with --strict.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tools/crix/host_session.h"
#include "tools/crix/item_examiner.h"
#include "zentro/interfaces.h"

namespace Crix
{

class ItemWatch : public Zentro::IItemCallback
{
public:
    // Registers itself as the timeline's item callback; the destructor removes it. Sources
    // made from the timeline carry the pointer, so they must be released first.
    ItemWatch(Project& project, std::vector<ItemReport> items);
    ~ItemWatch();
    ItemWatch(const ItemWatch&) = delete;
    ItemWatch& operator=(const ItemWatch&) = delete;

    bool OnItemOpened(Zentro::ICliprowTimeLine* timeline, int32_t index,
                      Zentro::IAVSource* source) override;

    // Records an error the error object held after a read that succeeded: the reason a clip
    // was skipped during that read.
    void NoteReadError(uint32_t code, const std::string& message);

    // Items that contribute to [from_ms, to_ms) but were never opened: marked missing when
    // the project was read, or skipped while playing. The latter get the noted errors as
    // their reasons, in order, or else the host's answer to opening their source again.
    std::vector<ItemReport> Skipped(HostSession& session, uint32_t from_ms, uint32_t to_ms);

    const std::vector<ItemReport>& Items() const { return items_; }

private:
    Project& project_;
    std::vector<ItemReport> items_;
    std::set<int32_t> opened_;
    std::vector<std::pair<uint32_t, std::string>> read_errors_;
};

// "item 2 (media/a.mp4)"
std::string ItemName(const ItemReport& item);

} // namespace Crix
