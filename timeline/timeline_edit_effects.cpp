// The editing operations on what hangs off an item: video effects, watermarks with their own
// effects, and the external subtitle file.
#include "base/guard.h"
#include "base/log_message.h"
#include "timeline/cliprow_timeline.h"
#include "utils/file_test.h"

namespace Zentro
{

namespace
{

// The pairs up to the first null name; the first value of a name wins. Either array null
// gives no parameters.
EffectParams BuildParams(const char* const* names, const char* const* values)
{
    // Filled as a local and returned whole, so a refusal half-way through the pairs leaves nothing
    // behind; the insert operations call this before they touch their lists.
    EffectParams params;
    if (!names || !values)
        return params;
    // Only the null name ends the loop. values needs an entry for each name but no terminator of
    // its own: with names {"a", "b", null} and values {"1", "2"}, two pairs are read and values[2]
    // is not touched.
    for (size_t i = 0; names[i]; ++i)
    {
        // A null value does not end the list and is not taken as an empty text; it refuses the
        // whole call. An empty string passes.
        if (!values[i])
            CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
        params.emplace(names[i], values[i]);
    }
    return params;
}

// Positions past the end append.
template <typename T> uint32_t InsertAt(std::vector<T>& list, uint32_t position, T&& element)
{
    // With three elements, position 1 gives 1, while 3 and 4294967295 both give 3, so a host can
    // pass the largest value to append without knowing the count.
    const size_t at = position < list.size() ? position : list.size();
    // T is also deduced from the vector, so it is never a reference type and element binds only to
    // temporaries or moved objects. The insert may reallocate, which ends the validity of
    // references into the list.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::forward<T>(element));
    // The position really taken, which differs from the requested one when that lay past the end.
    return static_cast<uint32_t>(at);
}

// Returns a reference into the item's own vector, good only until a watermark is inserted or
// removed. As the index is unsigned, one comparison covers every bad value: a host's -1 arrives as
// 4294967295 and is refused.
ItemWatermark& CheckedWatermark(TimeLineItem& item, uint32_t watermark)
{
    if (watermark >= item.watermarks.size())
        CLIPROW_RAISE(kErrBadIndex, "Bad item watermark index");
    return item.watermarks[watermark];
}

} // namespace

int32_t CCliprowTimeLine::GetItemEffectCount(int32_t index)
{
    // 0 is the answer both for an item without effects and for a refused index.
    return CLIPROW_GUARD(0,
                         [&] { return static_cast<int32_t>(CheckedItem(index).effects.size()); });
}

// Gives the position the effect took, or -1 when refused. The effect is completed before InsertAt
// runs, so a bad index, a null name or a null parameter value leaves the item's effects as they
// were.
int32_t CCliprowTimeLine::InsertItemEffect(int32_t index, uint32_t position, int32_t start,
                                           int32_t duration, const char* name,
                                           const char* const* names, const char* const* values)
{
    return CLIPROW_GUARD(-1,
                         [&]
                         {
                             TimeLineItem& item = CheckedItem(index);
                             if (!name)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             ItemEffect effect;
                             effect.name = name;
                             // Start and duration are kept without a range check. WriteItemEffects
                             // leaves a start of 0 and a duration of -1 out of the project file.
                             effect.start = start;
                             effect.duration = duration;
                             effect.params = BuildParams(names, values);
                             return static_cast<int32_t>(
                                 InsertAt(item.effects, position, std::move(effect)));
                         });
}

int32_t CCliprowTimeLine::AddItemEffect(int32_t index, uint32_t position, const char* name,
                                        const char* const* names, const char* const* values)
{
    // Through the operation table, so a host that overrides InsertItemEffect is honoured; the
    // start and duration are those of an effect read from a project without them.
    ICliprowTimeLine* self = this;
    // No guard is needed here: index and name are passed on unchecked, and the called operation
    // does the refusing.
    return self->InsertItemEffect(index, position, 0, -1, name, names, values);
}

// Later effects move down by one, so several removals by index should run from the highest down:
// taking 1 and then 2 out of {a, b, c, d} drops b and d, not b and c.
bool CCliprowTimeLine::RemoveItemEffect(int32_t index, uint32_t effect)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             TimeLineItem& item = CheckedItem(index);
                             // erase needs an iterator to an existing element. On an empty list
                             // even effect 0 is refused here.
                             if (effect >= item.effects.size())
                                 CLIPROW_RAISE(kErrBadIndex, "Bad item video effect index");
                             item.effects.erase(item.effects.begin() +
                                                static_cast<std::ptrdiff_t>(effect));
                             return true;
                         });
}

int32_t CCliprowTimeLine::GetItemWatermarkCount(int32_t index)
{
    return CLIPROW_GUARD(0, [&]
                         { return static_cast<int32_t>(CheckedItem(index).watermarks.size()); });
}

// Source and description are required, while a null text keeps the new watermark's default. The
// returned position is the watermark index that InsertWatermarkEffect takes to hang effects on it.
int32_t CCliprowTimeLine::InsertItemWatermark(int32_t index, uint32_t position, const char* source,
                                              const char* text, const WatermarkDesc* desc)
{
    return CLIPROW_GUARD(-1,
                         [&]
                         {
                             TimeLineItem& item = CheckedItem(index);
                             if (!source || !desc)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             ItemWatermark watermark;
                             watermark.source = source;
                             if (text)
                                 watermark.text = text;
                             watermark.ReadDesc(*desc);
                             return static_cast<int32_t>(
                                 InsertAt(item.watermarks, position, std::move(watermark)));
                         });
}

bool CCliprowTimeLine::RemoveItemWatermark(int32_t index, uint32_t watermark)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             TimeLineItem& item = CheckedItem(index);
                             // Called only for its check, which must pass before the index is used
                             // in the iterator arithmetic below; the returned reference is
                             // dropped.
                             CheckedWatermark(item, watermark);
                             // The watermark owns its effects, so they go with it, and the indexes
                             // of later watermarks drop by one.
                             item.watermarks.erase(item.watermarks.begin() +
                                                   static_cast<std::ptrdiff_t>(watermark));
                             return true;
                         });
}

int32_t CCliprowTimeLine::GetWatermarkEffectCount(int32_t index, uint32_t watermark)
{
    // 0 stands for a bad item index, a bad watermark index or simply no effects.
    return CLIPROW_GUARD(0,
                         [&] {
                             return static_cast<int32_t>(
                                 CheckedWatermark(CheckedItem(index), watermark).effects.size());
                         });
}

int32_t CCliprowTimeLine::InsertWatermarkEffect(int32_t index, uint32_t watermark,
                                                uint32_t position, int32_t start, int32_t duration,
                                                const char* name, const char* const* names,
                                                const char* const* values)
{
    return CLIPROW_GUARD(
        -1,
        [&]
        {
            // The item index is checked before the watermark index. The reference stays valid down
            // to InsertAt because nothing in between changes the item's list of watermarks.
            ItemWatermark& target = CheckedWatermark(CheckedItem(index), watermark);
            if (!name)
                CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
            WatermarkEffect effect;
            effect.name = name;
            effect.params = BuildParams(names, values);
            // Unlike an item's effects, these two are written to the project file whatever their
            // values.
            effect.start = start;
            effect.duration = duration;
            return static_cast<int32_t>(InsertAt(target.effects, position, std::move(effect)));
        });
}

bool CCliprowTimeLine::RemoveWatermarkEffect(int32_t index, uint32_t watermark, uint32_t effect)
{
    return CLIPROW_GUARD(
        false,
        [&]
        {
            ItemWatermark& target = CheckedWatermark(CheckedItem(index), watermark);
            // The third index is checked against the watermark's own effects, not those of the
            // item.
            if (effect >= target.effects.size())
                CLIPROW_RAISE(kErrBadIndex, "Bad item watermark effect index");
            target.effects.erase(target.effects.begin() + static_cast<std::ptrdiff_t>(effect));
            return true;
        });
}

bool CCliprowTimeLine::SetItemSubtitlePath(int32_t index, const char* path)
{
    // Not an error for the host: each refusal is only logged, and the old path stays.
    TimeLineItem* item = ItemAt(index);
    if (!item)
    {
        CLIPROW_LOG("cannot find input index:%d", index);
        return false;
    }
    if (!path)
    {
        CLIPROW_LOG("find null subtitle path");
        return false;
    }
    // Declared outside the block so that the result outlives the keeper, whose scope covers the
    // file test alone.
    bool exists = false;
    {
        // The file test starts by clearing the error object; what the host has not read stays.
        const CThreadErrorKeeper keep;
        exists = KeltoBased::FileExists(ResolveSource(path).c_str());
    }
    if (!exists)
    {
        CLIPROW_LOG("cannot find subtitle by path:%s", path);
        return false;
    }
    // The path is stored as the host gave it, not in the resolved form that was tested. A relative
    // path so stays relative, and the project writer can rebase it when saving into another
    // directory.
    item->extern_subtitle_path = path;
    return true;
}

} // namespace Zentro
