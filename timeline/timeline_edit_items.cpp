// The editing operations on the timeline's items.
#include <cmath>

#include "base/guard.h"
#include "timeline/cliprow_timeline.h"

namespace Zentro
{

namespace
{

using ItemList = std::vector<std::unique_ptr<TimeLineItem>>;

// InsertItem's index rule: any negative index or one past the end is accepted.
void CheckInsertIndex(const ItemList& items, int32_t index)
{
    // Both sides are widened to 64 bits because comparing the int32_t with size_t directly would
    // turn -1 into a huge number and refuse it. With 3 items, -1 and 3 pass and 4 is refused.
    if (static_cast<int64_t>(index) > static_cast<int64_t>(items.size()))
        CLIPROW_RAISE(kErrBadIndex, "Bad item index");
}

// A negative index appends; otherwise the item goes before the one at index. Returns the
// position the item took.
int32_t PlaceItem(ItemList& items, int32_t index, std::unique_ptr<TimeLineItem> item)
{
    // The index must have passed CheckInsertIndex, since begin() + index past the end is
    // undefined. The negative test comes first, so the cast only sees values from 0. With 3 items,
    // -1 and 3 both append and return 3.
    if (index < 0 || static_cast<size_t>(index) == items.size())
    {
        items.push_back(std::move(item));
        return static_cast<int32_t>(items.size() - 1);
    }
    // The item now at index and those after it move up one place. Only the owning pointers move,
    // so references to the items themselves stay valid.
    items.insert(items.begin() + index, std::move(item));
    return index;
}

// An item's trims as the project reader keeps them: each from 0 to kLongestTimeMs, the end also
// kTrimToEnd. The fingerprints beside them are stored whole and need no check.
void CheckTrimTimes(uint32_t trim_start, uint32_t trim_end)
{
    // The sentinel is let through for the end alone; a start has no such value and must be a real
    // time.
    if (trim_start > kLongestTimeMs || (trim_end > kLongestTimeMs && trim_end != kTrimToEnd))
        CLIPROW_RAISE(kErrBadValue, "Bad trim time");
}

// Both insert operations: the index is checked before the source, then the item is built from
// the description and placed.
int32_t InsertFromDesc(ItemList& items, int32_t index, const TimeLineItemDesc* desc)
{
    CheckInsertIndex(items, index);
    // A std::string cannot be assigned from null, so a missing source has to be caught before the
    // copy below. Only null is refused; an empty string passes.
    if (!desc || !desc->source)
        CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
    // This is the last check, and it comes before anything is built, so a refused description
    // leaves the list as it was.
    CheckTrimTimes(desc->trim_start, desc->trim_end);
    // The item belongs to this local pointer until PlaceItem takes it, so an exception while its
    // strings are copied frees it and leaves the list alone.
    auto item = std::make_unique<TimeLineItem>();
    item->source = desc->source;
    // The importer and the replacement sound are optional: null leaves the item's own empty string
    // in place.
    if (desc->source_importer)
        item->source_importer = desc->source_importer;
    if (desc->replace_audio_source)
        item->replace_audio_source = desc->replace_audio_source;
    if (desc->replace_audio_importer)
        item->replace_audio_importer = desc->replace_audio_importer;
    item->replace_audio_loop = desc->replace_audio_loop != 0;
    // Trims and fingerprints must be stored before UpdatePlayDuration runs, because it works from
    // the item's fields and a nonzero end fingerprint can add the end frame's duration.
    item->trim_start = desc->trim_start;
    item->trim_end = desc->trim_end;
    item->trim_start_feture = desc->trim_start_feture;
    item->trim_end_feture = desc->trim_end_feture;
    // The item keeps 16 bits per edge, so a wider value loses its high bits: 65537 would be stored
    // as 1.
    item->crop_left = static_cast<uint16_t>(desc->crop_left);
    item->crop_top = static_cast<uint16_t>(desc->crop_top);
    item->crop_right = static_cast<uint16_t>(desc->crop_right);
    item->crop_bottom = static_cast<uint16_t>(desc->crop_bottom);
    item->pad_left = static_cast<uint16_t>(desc->pad_left);
    item->pad_top = static_cast<uint16_t>(desc->pad_top);
    item->pad_right = static_cast<uint16_t>(desc->pad_right);
    item->pad_bottom = static_cast<uint16_t>(desc->pad_bottom);
    // Without a length an item built here would add nothing to the movie until it is played;
    // the trims alone already give it one. One to its end is counted by the source made from
    // the timeline.
    item->UpdatePlayDuration();
    item->length_uncounted = true;
    // Placing comes last, so the list never holds a partly filled item.
    return PlaceItem(items, index, std::move(item));
}

// The four edges of an item's crop or pad, in the order the operations pass them.
struct ItemEdges
{
    // Pointers to members, not to values: one ItemEdges names the same four fields in whichever
    // item SetEdges is given.
    uint16_t TimeLineItem::*left;
    uint16_t TimeLineItem::*top;
    uint16_t TimeLineItem::*right;
    uint16_t TimeLineItem::*bottom;
};

// These initialisers are positional and must follow the order of ItemEdges; swapping two of them
// would silently swap two edges of every crop.
constexpr ItemEdges kCropEdges{&TimeLineItem::crop_left, &TimeLineItem::crop_top,
                               &TimeLineItem::crop_right, &TimeLineItem::crop_bottom};
constexpr ItemEdges kPadEdges{&TimeLineItem::pad_left, &TimeLineItem::pad_top,
                              &TimeLineItem::pad_right, &TimeLineItem::pad_bottom};

// Edges are stored as given, over the full 0 to 65535. Play duration and length_uncounted stay
// untouched because UpdatePlayDuration reads no edge.
void SetEdges(TimeLineItem& item, const ItemEdges& edges, uint16_t left, uint16_t top,
              uint16_t right, uint16_t bottom)
{
    // The member access binds tighter than the pointer-to-member operator, so this reads as
    // item.*(edges.left).
    item.*edges.left = left;
    item.*edges.top = top;
    item.*edges.right = right;
    item.*edges.bottom = bottom;
}

} // namespace

// Existing items have the positions 0 to count - 1; the insert operations also take count itself,
// which appends.
int32_t CCliprowTimeLine::GetItemCount()
{
    return static_cast<int32_t>(items.size());
}

// Packs its arguments into a description on the stack so that both insert operations share
// InsertFromDesc with its checks and their order.
int32_t CCliprowTimeLine::InsertItem(int32_t index, const char* source, const char* importer,
                                     uint32_t trim_start, uint32_t trim_end,
                                     uint32_t trim_start_feture, uint32_t trim_end_feture)
{
    // No replacement audio, no crop and no pad: the description's zeros are the item's defaults.
    TimeLineItemDesc desc{};
    // The description only borrows the caller's strings; InsertFromDesc copies them into the item
    // before this call returns.
    desc.source = source;
    desc.source_importer = importer;
    desc.trim_start = trim_start;
    desc.trim_end = trim_end;
    desc.trim_start_feture = trim_start_feture;
    desc.trim_end_feture = trim_end_feture;
    // Positions start at 0, so -1 cannot be mistaken for the place of an inserted item.
    return CLIPROW_GUARD(-1, [&] { return InsertFromDesc(items, index, &desc); });
}

// A null description is not tested here: InsertFromDesc does that after the index, so a call wrong
// in both reports the index.
int32_t CCliprowTimeLine::InsertItemDesc(int32_t index, const TimeLineItemDesc* desc)
{
    return CLIPROW_GUARD(-1, [&] { return InsertFromDesc(items, index, desc); });
}

// Replaces source, importer and loop together. Null clears the stored text, so passing null for
// both strings takes the replacement off the item again.
bool CCliprowTimeLine::SetItemReplaceAudio(int32_t index, const char* source, const char* importer,
                                           uint8_t loop)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             // The index is resolved before any field is written, so a bad one
                             // changes nothing.
                             TimeLineItem& item = CheckedItem(index);
                             item.replace_audio_source = source ? source : "";
                             item.replace_audio_importer = importer ? importer : "";
                             item.replace_audio_loop = loop != 0;
                             // The clip's own sound no longer plays: its source opens otherwise.
                             item.length_uncounted = true;
                             return true;
                         });
}

// Replaces all four trim values at once; a caller that wants to change one must pass the other
// three again.
bool CCliprowTimeLine::SetItemTrim(int32_t index, uint32_t trim_start, uint32_t trim_end,
                                   uint32_t trim_start_feture, uint32_t trim_end_feture)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             TimeLineItem& item = CheckedItem(index);
                             // Checked before the first assignment, so a refused pair leaves the
                             // old trims and their play duration in place.
                             CheckTrimTimes(trim_start, trim_end);
                             item.trim_start = trim_start;
                             item.trim_end = trim_end;
                             item.trim_start_feture = trim_start_feture;
                             item.trim_end_feture = trim_end_feture;
                             // Must follow the four assignments it reads. For media of 10000 ms
                             // without an end fingerprint, trims 2000 to 5000 give 3000, and an
                             // end of 15000 is cut to the media's end and gives 8000.
                             item.UpdatePlayDuration();
                             item.length_uncounted = true;
                             return true;
                         });
}

bool CCliprowTimeLine::SetItemCrop(int32_t index, uint16_t left, uint16_t top, uint16_t right,
                                   uint16_t bottom)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             // CheckedItem is evaluated before SetEdges is entered, so no edge is
                             // written for a bad index.
                             SetEdges(CheckedItem(index), kCropEdges, left, top, right, bottom);
                             return true;
                         });
}

bool CCliprowTimeLine::SetItemPad(int32_t index, uint16_t left, uint16_t top, uint16_t right,
                                  uint16_t bottom)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             SetEdges(CheckedItem(index), kPadEdges, left, top, right, bottom);
                             return true;
                         });
}

// Fills the caller's block from the item, the reverse of InsertFromDesc except for the two
// fingerprints. A caller that hands the block on to InsertItemDesc must set those itself, since
// the insert stores whatever they hold.
bool CCliprowTimeLine::GetItemDesc(int32_t index, TimeLineItemDesc* desc)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             const TimeLineItem& item = CheckedItem(index);
                             if (!desc)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             // Unset texts go out as null, which the insert reads as not given.
                             // The text must be a member of the item: the pointer returned would
                             // dangle for a temporary string.
                             const auto text_or_null = [](const std::string& text)
                             { return text.empty() ? nullptr : text.c_str(); };
                             // The pointers lead into the item's own strings, so they last only
                             // until that text is changed or the item is removed. The source is
                             // given even when empty, because an insert refuses a null one.
                             desc->source = item.source.c_str();
                             desc->source_importer = text_or_null(item.source_importer);
                             desc->replace_audio_source = text_or_null(item.replace_audio_source);
                             desc->replace_audio_importer =
                                 text_or_null(item.replace_audio_importer);
                             desc->replace_audio_loop = item.replace_audio_loop ? 1u : 0u;
                             // An item that runs to its end reports kTrimToEnd here, not a time.
                             desc->trim_start = item.trim_start;
                             desc->trim_end = item.trim_end;
                             desc->crop_left = item.crop_left;
                             desc->crop_top = item.crop_top;
                             desc->crop_right = item.crop_right;
                             desc->crop_bottom = item.crop_bottom;
                             // Words 11 and 12 (the fingerprints) are left as the caller set them.
                             desc->pad_left = item.pad_left;
                             desc->pad_top = item.pad_top;
                             desc->pad_right = item.pad_right;
                             desc->pad_bottom = item.pad_bottom;
                             return true;
                         });
}

bool CCliprowTimeLine::RemoveItem(int32_t index)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             // Called only for its index check: begin() + index and erase below
                             // need the position of an existing item.
                             CheckedItem(index);
                             const auto position = items.begin() + index;
                             // Out of the list before it is destroyed, so its releases never see a
                             // half-removed item.
                             std::unique_ptr<TimeLineItem> doomed = std::move(*position);
                             // Later items move down one place: removing 1 from four items makes 2
                             // and 3 into 1 and 2, so indexes a caller kept past this one are
                             // stale.
                             items.erase(position);
                             // The item's destructor runs here and releases its attachments
                             // through ReleaseAttachments.
                             doomed.reset();
                             return true;
                         });
}

void CCliprowTimeLine::RemoveAllItems()
{
    DeleteItems();
}

bool CCliprowTimeLine::SetItemSoundScale(int32_t index, double scale)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             TimeLineItem& item = CheckedItem(index);
                             // Samples are multiplied by it and converted back to integers.
                             if (!std::isfinite(scale))
                                 CLIPROW_RAISE(kErrBadValue, "Bad sound scale");
                             // Any finite scale is kept without clamping, zero and negative ones
                             // included.
                             item.sound_scale = scale;
                             return true;
                         });
}

double CCliprowTimeLine::GetItemSoundScale(int32_t index)
{
    return CLIPROW_GUARD(0.0, [&] { return CheckedItem(index).sound_scale; });
}

// The value is stored unchecked, and GetItemDeinterlace hands back the same number.
bool CCliprowTimeLine::SetItemDeinterlace(int32_t index, int32_t value)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             CheckedItem(index).deinterlace = value;
                             return true;
                         });
}

int32_t CCliprowTimeLine::GetItemDeinterlace(int32_t index)
{
    return CLIPROW_GUARD(-1, [&] { return CheckedItem(index).deinterlace; });
}

// Both fades are stored as given. They do not enter the play duration, so nothing is recomputed.
bool CCliprowTimeLine::SetItemAudioFade(int32_t index, int32_t fadein, int32_t fadeout)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             TimeLineItem& item = CheckedItem(index);
                             item.audio_fadein = fadein;
                             item.audio_fadeout = fadeout;
                             return true;
                         });
}

bool CCliprowTimeLine::GetItemAudioFade(int32_t index, int32_t* fadein, int32_t* fadeout)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             const TimeLineItem& item = CheckedItem(index);
                             // Either pointer may be null, so a caller can ask for one fade alone.
                             if (fadein)
                                 *fadein = item.audio_fadein;
                             if (fadeout)
                                 *fadeout = item.audio_fadeout;
                             return true;
                         });
}

bool CCliprowTimeLine::SetItemSourceInfo(int32_t index, const SourceInfo* info)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             // This operation checks its block before the index.
                             if (!info)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             TimeLineItem& item = CheckedItem(index);
                             // The length is a time the project file keeps like the trims.
                             if (info->org_duration > kLongestTimeMs)
                                 CLIPROW_RAISE(kErrBadValue, "Bad source duration");
                             // The whole block is replaced before the duration is worked out,
                             // since org_duration and org_framerate feed it. For an item from 2000
                             // to its end, an org_duration of 10000 gives 8000, while 0 means
                             // unknown and falls back to open_length.
                             item.info = *info;
                             item.UpdatePlayDuration();
                             item.length_uncounted = true;
                             return true;
                         });
}

bool CCliprowTimeLine::SetItemReplaceAudioTrim(int32_t index, int32_t start, int32_t end)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             TimeLineItem& item = CheckedItem(index);
                             // Times count from 0; the end's -1 runs to the track's end.
                             if (start < 0 || (end < 0 && end != -1))
                                 CLIPROW_RAISE(kErrBadValue, "Bad replacement audio trim");
                             // An end of -1 is stored as it is and 0 is accepted, while -2 is
                             // refused. These times belong to the replacement track, and
                             // UpdatePlayDuration does not read them.
                             item.replace_audio_trim_start = start;
                             item.replace_audio_trim_end = end;
                             return true;
                         });
}

} // namespace Zentro
