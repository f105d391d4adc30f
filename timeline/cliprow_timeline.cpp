/*
 * Resets the timeline, copies its item list, derives the movie's sound format and picture size,
 * and maps timeline positions to items. No item stores where it begins: the lookups walk the list
 * in order and sum play_duration over items whose source_missing is clear, so edits leave no index
 * to refresh. Both fields must therefore be up to date before a position is looked up. Settings
 * made on the timeline itself win over what the items' sources report.
 */
#include "timeline/cliprow_timeline.h"

#include "base/base_exception.h"
#include "utils/source_path.h"
#include "utils/source_url.h"
#include "zentro/error_codes.h"

namespace Zentro
{

CCliprowTimeLine::CCliprowTimeLine(IAVHost* host) : host(host) {}

// A vector of unique_ptr cannot be copied, so the base starts empty and each item is cloned. This
// is what lets the timeline keep a defaulted copy constructor.
ItemList::ItemList(const ItemList& other) : std::vector<std::unique_ptr<TimeLineItem>>()
{
    reserve(other.size());
    for (const std::unique_ptr<TimeLineItem>& item : other)
        push_back(std::make_unique<TimeLineItem>(*item));
}

CCliprowTimeLine::~CCliprowTimeLine()
{
    // Left to member destruction, which runs in reverse order of declaration, shared_replace_audio
    // would go before the items; clearing first releases the items while it still exists.
    Clear();
}

void CCliprowTimeLine::DeleteItems()
{
    // Front to back, so attachments go in play order; the list is emptied before any release
    // can look at it again.
    std::vector<std::unique_ptr<TimeLineItem>> doomed;
    doomed.swap(items);
    for (std::unique_ptr<TimeLineItem>& item : doomed)
        item.reset();
}

// source_dir keeps its value too, so ResolveSource goes on using the directory set before the
// call.
void CCliprowTimeLine::Clear()
{
    width = 0;
    height = 0;
    fps = 0.0;
    channels = 0;
    samplerate = 0;
    sampleformat = 0;
    pix_fmt = -1;
    mode = kModeVideoAudio;
    littlendian = true;
    replace_audio_loop = false;
    DeleteItems();
    shared_replace_audio.reset();
    replace_audio_source.clear();
    replace_audio_importer.clear();
}

uint32_t CCliprowTimeLine::GetPlayableDuration() const
{
    uint32_t total = 0;
    for (const std::unique_ptr<TimeLineItem>& item : items)
    {
        // Shares of 3000, 2000 (missing) and 1000 ms total 4000.
        if (!item->source_missing)
            total += item->play_duration;
    }
    return total;
}

namespace
{
bool IsSoundFormat(uint32_t rate, uint32_t channels)
{
    // The two values are judged as a pair: 48000 Hz with 0 channels is refused whole, so a rate
    // from one place is never combined with channels from another.
    return rate != 0 && channels != 0 && rate <= CCliprowTimeLine::kMaxSoundRate &&
           channels <= CCliprowTimeLine::kMaxSoundChannels;
}
} // namespace

void CCliprowTimeLine::GetMovieAudioFormat(uint32_t* rate, uint32_t* channels) const
{
    *rate = 44100;
    *channels = 2;
    if (IsSoundFormat(samplerate, this->channels))
    {
        *rate = samplerate;
        *channels = this->channels;
        return;
    }
    for (const std::unique_ptr<TimeLineItem>& item : items)
    {
        // source_missing is not consulted here, so an item that cannot play may still supply the
        // format.
        if (IsSoundFormat(item->info.org_samplerate, item->info.org_channels))
        {
            *rate = item->info.org_samplerate;
            *channels = item->info.org_channels;
            return;
        }
    }
}

ReferencePicture CCliprowTimeLine::GetReferencePicture() const
{
    ReferencePicture picture;
    for (const std::unique_ptr<TimeLineItem>& owned : items)
    {
        const TimeLineItem& item = *owned;
        if (item.info.org_width == 0 || item.info.org_height == 0)
            continue;
        // Signed arithmetic: margins that eat the whole picture must not wrap to a huge size.
        const int64_t w = int64_t{item.info.org_width} - item.crop_left - item.crop_right +
                          item.pad_left + item.pad_right;
        const int64_t h = int64_t{item.info.org_height} - item.crop_top - item.crop_bottom +
                          item.pad_top + item.pad_bottom;
        picture.aspect = item.info.org_aspect;
        // A width of 100 cropped by 60 on both sides gives -20, so the default size and rate stay.
        if (w > 0 && h > 0)
        {
            picture.width = static_cast<uint32_t>(w);
            picture.height = static_cast<uint32_t>(h);
            picture.rate_den = FrameRateDen(item.info.org_framerate);
            picture.rate_num = FrameRateNum(item.info.org_framerate);
        }
        // The first item with a known size decides, even when its margins leave no picture; later
        // items are not tried.
        break;
    }
    return picture;
}

void CCliprowTimeLine::GetMovieFrameSize(uint32_t* w, uint32_t* h) const
{
    // One dimension alone does not count: 1280 x 0 takes both from the reference picture.
    if (width != 0 && height != 0)
    {
        *w = width;
        *h = height;
        return;
    }
    const ReferencePicture picture = GetReferencePicture();
    *w = picture.width;
    *h = picture.height;
}

TimeLineItem* CCliprowTimeLine::FindItemAt(uint32_t position, int32_t* index,
                                           int32_t* source_position) const
{
    uint32_t before = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        TimeLineItem* item = items[i].get();
        if (item->source_missing)
            continue;
        const uint32_t end = before + item->play_duration;
        // A boundary belongs to the item that ends there. With shares of 1000 and 2000, position
        // 1000 is the end of the first item and 1001 is 1 ms into the second.
        if (end >= position)
        {
            if (index)
                *index = static_cast<int32_t>(i);
            // The subtraction cannot wrap: before is 0 at the first playable item, and later ones
            // are reached only when the previous end lies below position.
            if (source_position)
                *source_position = static_cast<int32_t>(item->trim_start + (position - before));
            return item;
        }
        before = end;
    }
    // Past the last end, index and source_position are left unwritten.
    return nullptr;
}

uint32_t CCliprowTimeLine::ShareStart(const TimeLineItem* item) const
{
    uint32_t before = 0;
    for (const std::unique_ptr<TimeLineItem>& other : items)
    {
        // The item's own source_missing does not matter; a pointer that is not in the list yields
        // the whole playable duration.
        if (other.get() == item)
            break;
        if (!other->source_missing)
            before += other->play_duration;
    }
    return before;
}

TimeLineItem* CCliprowTimeLine::NextPlayableItem(const TimeLineItem* item, int32_t* index) const
{
    size_t i = 0;
    while (i < items.size() && items[i].get() != item)
        ++i;
    // If item was not found, i is already the size and the increment moves it past the end, so the
    // result is null.
    for (++i; i < items.size(); ++i)
    {
        if (!items[i]->source_missing)
        {
            if (index)
                *index = static_cast<int32_t>(i);
            return items[i].get();
        }
    }
    return nullptr;
}

TimeLineItem* CCliprowTimeLine::NextItemWithShare(const TimeLineItem* item, int32_t* index) const
{
    TimeLineItem* next = NextPlayableItem(item, index);
    // Each step starts behind the item just passed, so the loop ends. It also rewrites index,
    // which is meaningful only when the result is not null.
    while (next && next->play_duration == 0)
        next = NextPlayableItem(next, index);
    return next;
}

TimeLineItem* CCliprowTimeLine::FindItemWithShareAt(uint32_t position, int32_t* index,
                                                    int32_t* source_position) const
{
    TimeLineItem* item = FindItemAt(position, index, source_position);
    if (!item || item->play_duration != 0)
        return item;
    // Only the start of the timeline finds an item without a share (any later position has an
    // item with one ending there): the next one that holds a share starts there too.
    item = NextItemWithShare(item, index);
    // FindItemAt wrote the position for the item without a share, so it is replaced. With shares
    // 0, 0 and 500, position 0 gives index 2 at that item's trim_start.
    if (item && source_position)
        *source_position = static_cast<int32_t>(item->trim_start);
    return item;
}

bool CCliprowTimeLine::SetClipFlag(int32_t index, bool flag)
{
    // Both sides are compared as signed 64-bit values; against an unsigned size, -1 would turn
    // into a huge number and be refused.
    if (index < -1 || static_cast<int64_t>(index) >= static_cast<int64_t>(items.size()))
        CLIPROW_RAISE(kErrBadIndex, "Bad item index");
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (index != -1 && static_cast<size_t>(index) != i)
            continue;
        // Items with no clip reader attached are passed over, and the flag is not remembered for a
        // reader attached later.
        if (ITrimedAVSource* reader = items[i]->trimmed_clip)
            reader->SetFollowReadRequest(flag);
    }
    return true;
}

std::string CCliprowTimeLine::ResolveSource(const std::string& source) const
{
    return KeltoBased::ResolveSourcePath(source, source_dir);
}

std::string CCliprowTimeLine::PlayedSourceUrl(const TimeLineItem& item,
                                              const std::string& source) const
{
    CSourceUrl url(ResolveSource(source));
    // Replacement audio matters only in the last branch: audio-only play keeps the clip's own
    // sound stream on, and video-only play has already switched it off.
    if (mode == kModeAudioOnly)
        url.SetVideoStreamId(kStreamOff);
    else if (mode == kModeVideoOnly)
        url.SetAudioStreamId(kStreamOff);
    else if (!replace_audio_source.empty() || !item.replace_audio_source.empty())
        url.SetAudioStreamId(kStreamOff);
    return url.Compose();
}

TimeLineItem* CCliprowTimeLine::ItemAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return nullptr;
    return items[static_cast<size_t>(index)].get();
}

TimeLineItem& CCliprowTimeLine::CheckedItem(int32_t index) const
{
    // Use this where a bad index is an error, and ItemAt where null is an acceptable answer.
    TimeLineItem* item = ItemAt(index);
    if (!item)
        CLIPROW_RAISE(kErrBadIndex, "Bad item index");
    return *item;
}

} // namespace Zentro
