/*
 * Keeps track of which items the timeline opens during playback and afterwards works out which
 * ones were skipped. The constructor registers the object with the project's timeline,
 * OnItemOpened collects the indexes of opened items, and NoteReadError queues errors in the order
 * they are met. Skipped then compares both with the reports taken beforehand.
 */
#include "tools/crix/item_watch.h"

#include "zentro/error_codes.h"

namespace Crix
{

std::string ItemName(const ItemReport& item)
{
    return "item " + std::to_string(item.index) + " (" + item.source + ")";
}

ItemWatch::ItemWatch(Project& project, std::vector<ItemReport> items)
    : project_(project), items_(std::move(items))
{
    project_.Timeline()->SetItemCallback(this);
}

ItemWatch::~ItemWatch()
{
    project_.Timeline()->SetItemCallback(nullptr);
}

bool ItemWatch::OnItemOpened(Zentro::ICliprowTimeLine*, int32_t index, Zentro::IAVSource* source)
{
    // A null source is not recorded, so the item still counts as unopened in Skipped.
    if (source)
        opened_.insert(index);
    return true;
}

void ItemWatch::NoteReadError(uint32_t code, const std::string& message)
{
    read_errors_.emplace_back(code, message);
}

std::vector<ItemReport> ItemWatch::Skipped(HostSession& session, uint32_t from_ms, uint32_t to_ms)
{
    std::vector<ItemReport> skipped;
    size_t next_error = 0;
    for (const ItemReport& item : items_)
    {
        // Missing items are listed whatever the range, as their play length of 0 gives them no
        // span to test.
        if (item.missing)
        {
            skipped.push_back(item);
            continue;
        }
        // Both ends are half-open: for the range 5000 to 10000, an item ending at 5000 or starting
        // at 10000 is left out.
        const uint32_t end = item.timeline_start + item.play_duration;
        if (item.play_duration == 0 || end <= from_ms || item.timeline_start >= to_ms ||
            opened_.count(item.index))
            continue;
        ItemReport failed = item;
        // Each noted error is used for one item, in timeline order; items beyond the last error
        // are explained by the host instead.
        if (next_error < read_errors_.size())
        {
            failed.missing_code = read_errors_[next_error].first;
            failed.missing_message = read_errors_[next_error].second;
            ++next_error;
            skipped.push_back(failed);
            continue;
        }
        ItemExaminer::ExplainFromHost(session, Zentro::kErrGeneral,
                                      "the clip could not be prepared for the timeline", failed);
        skipped.push_back(failed);
    }
    return skipped;
}

} // namespace Crix
