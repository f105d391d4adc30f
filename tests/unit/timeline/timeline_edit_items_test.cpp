// Editing the timeline's items.
#include <cstring>
#include <functional>

#include "tests/support/temp_dir.h"
#include "unit/timeline/attachment_doubles.h"
#include "unit/timeline/edit_fixture.h"

namespace cliprow_test
{
namespace
{

using Zentro::SourceInfo;
using Zentro::TimeLineItemDesc;

// With no items, 0 and every negative index tried append the first item and return 0. Index 1 is
// already past the end and is refused.
TEST_F(EditTest, InsertItemOnAnEmptyTimeline)
{
    struct Case
    {
        int32_t index;
        int32_t result;
    };
    for (const Case& c : {Case{0, 0}, Case{-1, 0}, Case{INT32_MIN, 0}, Case{1, -1}})
    {
        // A successful insertion leaves an item behind, so each pass starts by emptying the list.
        timeline.items.clear();
        EXPECT_EQ(edit->InsertItem(c.index, "a.mp4", nullptr, 0, 0xFFFFFFFFu, 0, 0), c.result)
            << c.index;
        if (c.result < 0)
        {
            EXPECT_EQ(edit->GetItemCount(), 0);
            ExpectError(10021000, "Bad item index");
        }
        else
        {
            EXPECT_EQ(edit->GetItemCount(), 1);
        }
    }
}

TEST_F(EditTest, InsertItemPlacesBeforeTheIndexOrAppends)
{
    struct Case
    {
        int32_t index;
        int32_t result;
        const char* order; // sources after the insertion
    };
    // An index equal to the count appends, and so does a negative one; with three items both
    // return 3. Anything larger is refused and leaves the order unchanged. This differs from
    // effects and watermarks, whose positions past the end append.
    const Case cases[] = {
        {3, 3, "clip0 clip1 clip2 new"}, {1, 1, "clip0 new clip1 clip2"},
        {0, 0, "new clip0 clip1 clip2"}, {-7, 3, "clip0 clip1 clip2 new"},
        {4, -1, "clip0 clip1 clip2"},    {INT32_MAX, -1, "clip0 clip1 clip2"},
    };
    for (const Case& c : cases)
    {
        timeline.items.clear();
        AddItems(3);
        EXPECT_EQ(edit->InsertItem(c.index, "new", nullptr, 0, 0xFFFFFFFFu, 0, 0), c.result)
            << c.index;
        std::string order;
        for (int32_t i = 0; i < edit->GetItemCount(); ++i)
            order += (i ? " " : "") + SourceOf(i);
        EXPECT_EQ(order, c.order) << c.index;
        if (c.result < 0)
            ExpectError(10021000, "Bad item index");
    }
}

TEST_F(EditTest, InsertItemSetsSourceImporterTrimsAndDefaults)
{
    std::string source = "a.mp4?astreamid=2";
    ASSERT_EQ(edit->InsertItem(-1, source.c_str(), "ffmpeg", 5000, 20000, 11, 12), 0);
    // Changing the caller's buffer after the call proves that the item keeps its own copy of the
    // text.
    source[0] = 'X';
    const Zentro::TimeLineItem& item = *timeline.items[0];
    EXPECT_EQ(item.source, "a.mp4?astreamid=2");
    EXPECT_EQ(item.source_importer, "ffmpeg");
    EXPECT_EQ(item.trim_start, 5000u);
    EXPECT_EQ(item.trim_end, 20000u);
    EXPECT_EQ(item.trim_start_feture, 11u);
    EXPECT_EQ(item.trim_end_feture, 12u);
    EXPECT_EQ(item.sound_scale, 1.0);
    EXPECT_EQ(item.replace_audio_trim_end, -1);
    EXPECT_TRUE(item.replace_audio_source.empty());
    // The trims give the item its length at once.
    EXPECT_EQ(item.play_duration, 15000u);

    // A trim end of 0xFFFFFFFF means up to the end of the source. The length of the source is not
    // known yet, so the play length stays 0 until source information is set.
    ASSERT_EQ(edit->InsertItem(-1, "b.mp4", nullptr, 0, 0xFFFFFFFFu, 0, 0), 1);
    EXPECT_TRUE(timeline.items[1]->source_importer.empty());
    EXPECT_EQ(timeline.items[1]->play_duration, 0u);
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(EditTest, InsertItemChecksTheIndexBeforeTheSource)
{
    AddItems(1);
    // Index 0 is valid here, so the null source is what gets reported. In the second call both
    // arguments are wrong, and the index error wins.
    EXPECT_EQ(edit->InsertItem(0, nullptr, "imp", 0, 0, 0, 0), -1);
    ExpectError(10021003, "Bad pointer");
    EXPECT_EQ(edit->InsertItem(2, nullptr, "imp", 0, 0, 0, 0), -1);
    ExpectError(10021000, "Bad item index");
    EXPECT_EQ(edit->GetItemCount(), 1);
}

// A description with nearly every field set to a value of its own, so that two fields swapped in a
// copy would show. The text pointers refer to string literals and stay valid after the function
// returns.
TimeLineItemDesc FullDesc()
{
    TimeLineItemDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.source = "d.mkv";
    desc.source_importer = "mkv";
    desc.replace_audio_source = "r.wav";
    desc.replace_audio_importer = "wav";
    // Deliberately neither 0 nor 1: the item stores a yes or no, and GetItemDesc gives this back
    // as 1.
    desc.replace_audio_loop = 2;
    desc.trim_start = 1000;
    desc.trim_end = 4000;
    // The item keeps margins in 16 bits: 70000 - 65536 = 4464.
    desc.crop_left = 70000; // low 16 bits: 4464
    desc.crop_top = 2;
    desc.crop_right = 3;
    desc.crop_bottom = 4;
    desc.trim_start_feture = 0xAAAA;
    desc.trim_end_feture = 0xBBBB;
    desc.pad_left = 5;
    desc.pad_top = 6;
    desc.pad_right = 0x10007; // 7
    desc.pad_bottom = 8;
    return desc;
}

TEST_F(EditTest, InsertItemDescCopiesTheDescriptionAndKeepsLow16BitsOfMargins)
{
    const TimeLineItemDesc desc = FullDesc();
    ASSERT_EQ(edit->InsertItemDesc(-1, &desc), 0);
    const Zentro::TimeLineItem& item = *timeline.items[0];
    EXPECT_EQ(item.source, "d.mkv");
    EXPECT_EQ(item.source_importer, "mkv");
    EXPECT_EQ(item.replace_audio_source, "r.wav");
    EXPECT_EQ(item.replace_audio_importer, "wav");
    EXPECT_TRUE(item.replace_audio_loop);
    EXPECT_EQ(item.trim_start, 1000u);
    EXPECT_EQ(item.trim_end, 4000u);
    EXPECT_EQ(item.trim_start_feture, 0xAAAAu);
    EXPECT_EQ(item.trim_end_feture, 0xBBBBu);
    EXPECT_EQ(item.crop_left, 4464);
    EXPECT_EQ(item.crop_top, 2);
    EXPECT_EQ(item.crop_right, 3);
    EXPECT_EQ(item.crop_bottom, 4);
    EXPECT_EQ(item.pad_left, 5);
    EXPECT_EQ(item.pad_top, 6);
    EXPECT_EQ(item.pad_right, 7);
    EXPECT_EQ(item.pad_bottom, 8);
    // The play length is computed on insertion from the trims: 4000 - 1000 = 3000.
    EXPECT_EQ(item.play_duration, 3000u);

    // The three optional texts may be null and are then stored as empty strings. The source may
    // not, as the next test shows.
    TimeLineItemDesc sparse = FullDesc();
    sparse.source_importer = nullptr;
    sparse.replace_audio_source = nullptr;
    sparse.replace_audio_importer = nullptr;
    sparse.replace_audio_loop = 0;
    // Inserted before the first item, which moves to index 1.
    ASSERT_EQ(edit->InsertItemDesc(0, &sparse), 0);
    EXPECT_TRUE(timeline.items[0]->source_importer.empty());
    EXPECT_TRUE(timeline.items[0]->replace_audio_source.empty());
    EXPECT_TRUE(timeline.items[0]->replace_audio_importer.empty());
    EXPECT_FALSE(timeline.items[0]->replace_audio_loop);
    EXPECT_EQ(SourceOf(1), "d.mkv");
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(EditTest, InsertItemDescChecksIndexThenDescThenSource)
{
    AddItems(1);
    TimeLineItemDesc no_source = FullDesc();
    no_source.source = nullptr;
    struct Case
    {
        int32_t index;
        const TimeLineItemDesc* desc;
        uint32_t code;
        const char* message;
    };
    // The two cases with index 2 have a second fault as well and still report the index. Index -1
    // is accepted as "append", so the last case gets as far as the missing source.
    const Case cases[] = {
        {2, nullptr, 10021000, "Bad item index"},
        {2, &no_source, 10021000, "Bad item index"},
        {0, nullptr, 10021003, "Bad pointer"},
        {-1, &no_source, 10021003, "Bad pointer"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(edit->InsertItemDesc(c.index, c.desc), -1);
        ExpectError(c.code, c.message);
    }
    EXPECT_EQ(edit->GetItemCount(), 1);
}

TEST_F(EditTest, GetItemDescGivesTextsOrNullAndLeavesTheFingerprintWords)
{
    AddItems(1);
    const TimeLineItemDesc full = FullDesc();
    ASSERT_EQ(edit->InsertItemDesc(-1, &full), 1);

    TimeLineItemDesc out;
    // The fill pattern shows which fields GetItemDesc writes. The two fingerprint words have to
    // keep 0x5A5A5A5A, so a caller must not expect to read them back from here.
    std::memset(&out, 0x5A, sizeof out);
    ASSERT_TRUE(edit->GetItemDesc(0, &out));
    ASSERT_NE(out.source, nullptr);
    EXPECT_STREQ(out.source, "clip0");
    // An optional text that is empty in the item comes out as a null pointer, the reverse of what
    // InsertItemDesc does. The source is the exception and is an empty string even when nothing is
    // in it.
    EXPECT_EQ(out.source_importer, nullptr);
    EXPECT_EQ(out.replace_audio_source, nullptr);
    EXPECT_EQ(out.replace_audio_importer, nullptr);
    EXPECT_EQ(out.replace_audio_loop, 0u);
    EXPECT_EQ(out.trim_end, 0xFFFFFFFFu);
    EXPECT_EQ(out.trim_start_feture, 0x5A5A5A5Au);
    EXPECT_EQ(out.trim_end_feture, 0x5A5A5A5Au);

    ASSERT_TRUE(edit->GetItemDesc(1, &out));
    EXPECT_STREQ(out.source, "d.mkv");
    EXPECT_STREQ(out.source_importer, "mkv");
    EXPECT_STREQ(out.replace_audio_source, "r.wav");
    EXPECT_STREQ(out.replace_audio_importer, "wav");
    EXPECT_EQ(out.replace_audio_loop, 1u);
    EXPECT_EQ(out.trim_start, 1000u);
    EXPECT_EQ(out.trim_end, 4000u);
    EXPECT_EQ(out.crop_left, 4464u); // widened with zeros
    EXPECT_EQ(out.crop_top, 2u);
    EXPECT_EQ(out.crop_right, 3u);
    EXPECT_EQ(out.crop_bottom, 4u);
    EXPECT_EQ(out.pad_left, 5u);
    EXPECT_EQ(out.pad_top, 6u);
    EXPECT_EQ(out.pad_right, 7u);
    EXPECT_EQ(out.pad_bottom, 8u);
    EXPECT_EQ(out.trim_start_feture, 0x5A5A5A5Au);

    // An empty source is still a text, never null.
    timeline.items[0]->source.clear();
    ASSERT_TRUE(edit->GetItemDesc(0, &out));
    ASSERT_NE(out.source, nullptr);
    EXPECT_STREQ(out.source, "");
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(EditTest, PointerAndIndexChecksRunInEachOperationsOwnOrder)
{
    AddItems(2);
    // Both arguments are wrong in this call and in the first SetItemSourceInfo call below.
    // GetItemDesc checks the index first and SetItemSourceInfo the pointer first, so the same
    // mistake gives different errors.
    EXPECT_FALSE(edit->GetItemDesc(5, nullptr));
    ExpectError(10021000, "Bad item index");
    EXPECT_FALSE(edit->GetItemDesc(0, nullptr));
    ExpectError(10021003, "Bad pointer");
    EXPECT_FALSE(edit->SetItemSourceInfo(5, nullptr));
    ExpectError(10021003, "Bad pointer");
    const SourceInfo info = {};
    EXPECT_FALSE(edit->SetItemSourceInfo(5, &info));
    ExpectError(10021000, "Bad item index");
}

// Every operation that takes an item index, called with one that is out of range, with the
// failure value it must return.
TEST_F(EditTest, EveryIndexedOperationRefusesABadIndexAndChangesNothing)
{
    AddItems(2);
    const SourceInfo info = {};
    TimeLineItemDesc desc = FullDesc();
    int32_t a = 0, b = 0;
    struct Case
    {
        const char* name;
        std::function<bool(int32_t)> call; // true when the failure value came back
    };
    // The failure value depends on the operation: false for setters, 0 for counts, 0.0 for the
    // sound scale, -1 for insertions and for the deinterlace value. Other arguments are valid for
    // the call, so the item index is the one thing to refuse.
    const std::vector<Case> cases = {
        {"SetItemReplaceAudio",
         [&](int32_t i) { return !edit->SetItemReplaceAudio(i, "x", "y", 1); }},
        {"SetItemTrim", [&](int32_t i) { return !edit->SetItemTrim(i, 1, 2, 3, 4); }},
        {"SetItemCrop", [&](int32_t i) { return !edit->SetItemCrop(i, 1, 2, 3, 4); }},
        {"SetItemPad", [&](int32_t i) { return !edit->SetItemPad(i, 1, 2, 3, 4); }},
        {"GetItemDesc", [&](int32_t i) { return !edit->GetItemDesc(i, &desc); }},
        {"RemoveItem", [&](int32_t i) { return !edit->RemoveItem(i); }},
        {"SetItemSoundScale", [&](int32_t i) { return !edit->SetItemSoundScale(i, 2.0); }},
        {"GetItemSoundScale", [&](int32_t i) { return edit->GetItemSoundScale(i) == 0.0; }},
        {"SetItemDeinterlace", [&](int32_t i) { return !edit->SetItemDeinterlace(i, 1); }},
        {"GetItemDeinterlace", [&](int32_t i) { return edit->GetItemDeinterlace(i) == -1; }},
        {"SetItemAudioFade", [&](int32_t i) { return !edit->SetItemAudioFade(i, 1, 2); }},
        {"GetItemAudioFade", [&](int32_t i) { return !edit->GetItemAudioFade(i, &a, &b); }},
        {"SetItemSourceInfo", [&](int32_t i) { return !edit->SetItemSourceInfo(i, &info); }},
        {"SetItemReplaceAudioTrim",
         [&](int32_t i) { return !edit->SetItemReplaceAudioTrim(i, 1, 2); }},
        {"GetItemEffectCount", [&](int32_t i) { return edit->GetItemEffectCount(i) == 0; }},
        {"InsertItemEffect", [&](int32_t i)
         { return edit->InsertItemEffect(i, 0, 0, 0, "e", nullptr, nullptr) == -1; }},
        {"AddItemEffect",
         [&](int32_t i) { return edit->AddItemEffect(i, 0, "e", nullptr, nullptr) == -1; }},
        {"RemoveItemEffect", [&](int32_t i) { return !edit->RemoveItemEffect(i, 0); }},
        {"GetItemWatermarkCount", [&](int32_t i) { return edit->GetItemWatermarkCount(i) == 0; }},
        {"RemoveItemWatermark", [&](int32_t i) { return !edit->RemoveItemWatermark(i, 0); }},
        {"GetWatermarkEffectCount",
         [&](int32_t i) { return edit->GetWatermarkEffectCount(i, 0) == 0; }},
        {"RemoveWatermarkEffect", [&](int32_t i) { return !edit->RemoveWatermarkEffect(i, 0, 0); }},
    };
    // A copy rather than a reference, so that later changes to the item can be seen against it.
    const Zentro::TimeLineItem before(*timeline.items[1]);
    for (const Case& c : cases)
    {
        // 2 equals the number of items and is the first index past the end. Here -1 is refused
        // like any other bad index, although InsertItem takes it as "append".
        for (int32_t bad : {2, -1, INT32_MIN, INT32_MAX})
        {
            EXPECT_TRUE(c.call(bad)) << c.name << "(" << bad << ")";
            ExpectError(10021000, "Bad item index");
        }
    }
    ASSERT_EQ(edit->GetItemCount(), 2);
    const Zentro::TimeLineItem& after = *timeline.items[1];
    EXPECT_EQ(after.source, before.source);
    EXPECT_EQ(after.trim_end, before.trim_end);
    EXPECT_EQ(after.sound_scale, before.sound_scale);
    EXPECT_TRUE(after.replace_audio_source.empty());
}

TEST_F(EditTest, ItemSettersAndGettersRoundTrip)
{
    AddItems(1);
    ASSERT_TRUE(edit->SetItemReplaceAudio(0, "r.mp3", "mp3", 1));
    EXPECT_EQ(timeline.items[0]->replace_audio_source, "r.mp3");
    EXPECT_EQ(timeline.items[0]->replace_audio_importer, "mp3");
    EXPECT_TRUE(timeline.items[0]->replace_audio_loop);
    // Null texts are allowed and clear the replacement audio, so the same call both sets and
    // removes it.
    ASSERT_TRUE(edit->SetItemReplaceAudio(0, nullptr, nullptr, 0));
    EXPECT_TRUE(timeline.items[0]->replace_audio_source.empty());
    EXPECT_TRUE(timeline.items[0]->replace_audio_importer.empty());
    EXPECT_FALSE(timeline.items[0]->replace_audio_loop);

    // Margins are stored unchecked, even when larger than any picture.
    ASSERT_TRUE(edit->SetItemCrop(0, 65535, 2, 3, 4));
    // 65535 is the largest value that the 16-bit margins hold; it comes back unchanged in the
    // wider fields of the description.
    ASSERT_TRUE(edit->SetItemPad(0, 5, 6, 7, 65535));
    TimeLineItemDesc desc;
    ASSERT_TRUE(edit->GetItemDesc(0, &desc));
    EXPECT_EQ(desc.crop_left, 65535u);
    EXPECT_EQ(desc.crop_bottom, 4u);
    EXPECT_EQ(desc.pad_left, 5u);
    EXPECT_EQ(desc.pad_bottom, 65535u);

    ASSERT_TRUE(edit->SetItemSoundScale(0, 2.5));
    EXPECT_EQ(edit->GetItemSoundScale(0), 2.5);
    // Samples are multiplied by it: a scale that is not finite is refused and changes nothing.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        EXPECT_FALSE(edit->SetItemSoundScale(0, bad));
        ExpectError(10021010, "Bad sound scale");
        EXPECT_EQ(edit->GetItemSoundScale(0), 2.5);
    }
    // A negative mode is stored and returned as given, so this setter makes no range check. -1 is
    // also what the getter returns for a bad index.
    ASSERT_TRUE(edit->SetItemDeinterlace(0, -3));
    EXPECT_EQ(edit->GetItemDeinterlace(0), -3);

    ASSERT_TRUE(edit->SetItemAudioFade(0, 300, 400));
    int32_t in = 0, out = 0;
    EXPECT_TRUE(edit->GetItemAudioFade(0, &in, &out));
    EXPECT_EQ(in, 300);
    EXPECT_EQ(out, 400);
    in = out = -9;
    // Either output pointer may be null and is then skipped. The -9 still in the first variable
    // shows that nothing was written to it.
    EXPECT_TRUE(edit->GetItemAudioFade(0, nullptr, &out));
    EXPECT_EQ(in, -9);
    EXPECT_EQ(out, 400);
    EXPECT_TRUE(edit->GetItemAudioFade(0, nullptr, nullptr));

    // -1 is a valid end here and is kept as it is; the test of times below shows that -2 is
    // refused.
    ASSERT_TRUE(edit->SetItemReplaceAudioTrim(0, 100, -1));
    EXPECT_EQ(timeline.items[0]->replace_audio_trim_start, 100);
    EXPECT_EQ(timeline.items[0]->replace_audio_trim_end, -1);
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(EditTest, TrimsAndSourceInfoRecomputeThePlayLength)
{
    AddItems(1);
    ASSERT_TRUE(edit->SetItemTrim(0, 5000, 20000, 1, 2));
    EXPECT_EQ(timeline.items[0]->trim_start_feture, 1u);
    EXPECT_EQ(timeline.items[0]->trim_end_feture, 2u);
    // No source information is set yet, so the length comes from the trims alone: 20000 - 5000 =
    // 15000.
    EXPECT_EQ(timeline.items[0]->play_duration, 15000u);

    SourceInfo info = {};
    info.org_duration = 12000;
    info.org_width = 640;
    info.org_height = 360;
    info.org_framerate = Zentro::PackFrameRate(1, 25);
    info.org_samplerate = 48000;
    info.org_channels = 2;
    info.org_aspect = 3;
    ASSERT_TRUE(edit->SetItemSourceInfo(0, &info));
    // Compares the whole block at once, so a field that is added to the structure but not copied
    // is noticed if it is set here.
    EXPECT_EQ(0, std::memcmp(&timeline.items[0]->info, &info, sizeof info));
    // The trim end lies past the source's 12 s: what exists after the trim start counts.
    EXPECT_EQ(timeline.items[0]->play_duration, 7000u);

    // With an open trim end the source's duration sets the limit: 12000 - 3000 = 9000. The only
    // item then makes up the whole playable duration.
    ASSERT_TRUE(edit->SetItemTrim(0, 3000, 0xFFFFFFFFu, 0, 0));
    EXPECT_EQ(timeline.items[0]->play_duration, 9000u);
    EXPECT_EQ(timeline.GetPlayableDuration(), 9000u);
}

// A time the project file would not keep (it reads it back as the field's default) is refused
// by every operation that stores one, and leaves the timeline as it was; the longest time kept
// survives a save and a load.
TEST_F(EditTest, TimesAreKeptOnlyWhereTheProjectFileKeepsThem)
{
    using Zentro::TimeLineItem;
    // Held in 64 bits so that adding 1 gives 2147483648 instead of overflowing, and so that signed
    // and unsigned fields can be tried from the same table.
    constexpr int64_t kLongest = INT32_MAX;
    // The time goes to item 0: inserts put a new item there.
    struct Case
    {
        const char* what;
        // Returns true when the operation accepted the time. Next to it, "stored" reads the same
        // field back from an item, so the loop can test each operation without knowing which field
        // it fills.
        std::function<bool(Zentro::ICliprowTimeLine*, int64_t)> set;
        std::function<int64_t(const TimeLineItem&)> stored;
        int64_t valid;
        int64_t invalid;
        const char* message;
    };
    const auto insert_desc = [](Zentro::ICliprowTimeLine* t, uint32_t start, uint32_t end)
    {
        TimeLineItemDesc desc{};
        desc.source = "new";
        desc.trim_start = start;
        desc.trim_end = end;
        // Success is index 0, because the new item is placed in front of the existing one.
        return t->InsertItemDesc(0, &desc) == 0;
    };
    const auto source_info = [](Zentro::ICliprowTimeLine* t, int64_t ms)
    {
        SourceInfo info = {};
        info.org_duration = static_cast<uint32_t>(ms);
        return t->SetItemSourceInfo(0, &info);
    };
    // Widening the unsigned field keeps 0xFFFFFFFF as 4294967295. Going through a signed 32-bit
    // type would turn it into -1, and the comparison with the table would fail.
    const auto trim_start = [](const TimeLineItem& i) { return int64_t{i.trim_start}; };
    const auto trim_end = [](const TimeLineItem& i) { return int64_t{i.trim_end}; };
    const auto u32 = [](int64_t v) { return static_cast<uint32_t>(v); };
    // Each pair sits on a border. For trims, INT32_MAX is kept and one more is refused, yet
    // 0xFFFFFFFF is valid as the mark for "to the end" while 0xFFFFFFFE is not. For replacement
    // audio the start may not be below 0, and the end may be -1 but not -2.
    const Case cases[] = {
        {"SetItemTrim start",
         [&](Zentro::ICliprowTimeLine* t, int64_t v)
         { return t->SetItemTrim(0, u32(v), 0xFFFFFFFFu, 0, 0); },
         trim_start, kLongest, kLongest + 1, "Bad trim time"},
        {"SetItemTrim end",
         [&](Zentro::ICliprowTimeLine* t, int64_t v) { return t->SetItemTrim(0, 0, u32(v), 0, 0); },
         trim_end, kLongest, kLongest + 1, "Bad trim time"},
        {"SetItemTrim end to the end",
         [&](Zentro::ICliprowTimeLine* t, int64_t v) { return t->SetItemTrim(0, 0, u32(v), 0, 0); },
         trim_end, 0xFFFFFFFF, 0xFFFFFFFE, "Bad trim time"},
        {"InsertItem start",
         [&](Zentro::ICliprowTimeLine* t, int64_t v)
         { return t->InsertItem(0, "new", nullptr, u32(v), 0xFFFFFFFFu, 0, 0) == 0; },
         trim_start, kLongest, kLongest + 1, "Bad trim time"},
        {"InsertItem end",
         [&](Zentro::ICliprowTimeLine* t, int64_t v)
         { return t->InsertItem(0, "new", nullptr, 0, u32(v), 0, 0) == 0; },
         trim_end, kLongest, 0xFFFFFFFE, "Bad trim time"},
        {"InsertItemDesc start",
         [&](Zentro::ICliprowTimeLine* t, int64_t v)
         { return insert_desc(t, u32(v), 0xFFFFFFFFu); },
         trim_start, kLongest, kLongest + 1, "Bad trim time"},
        {"InsertItemDesc end",
         [&](Zentro::ICliprowTimeLine* t, int64_t v) { return insert_desc(t, 0, u32(v)); },
         trim_end, kLongest, kLongest + 1, "Bad trim time"},
        {"SetItemSourceInfo duration", source_info,
         [](const TimeLineItem& i) { return int64_t{i.info.org_duration}; }, kLongest, kLongest + 1,
         "Bad source duration"},
        {"SetItemReplaceAudioTrim start",
         [](Zentro::ICliprowTimeLine* t, int64_t v)
         { return t->SetItemReplaceAudioTrim(0, static_cast<int32_t>(v), -1); },
         [](const TimeLineItem& i) { return int64_t{i.replace_audio_trim_start}; }, 0, -1,
         "Bad replacement audio trim"},
        {"SetItemReplaceAudioTrim end",
         [](Zentro::ICliprowTimeLine* t, int64_t v)
         { return t->SetItemReplaceAudioTrim(0, 0, static_cast<int32_t>(v)); },
         [](const TimeLineItem& i) { return int64_t{i.replace_audio_trim_end}; }, -1, -2,
         "Bad replacement audio trim"},
    };
    TestSupport::TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case starts from a single fresh item, because the valid insertions of an earlier
        // case add one.
        timeline.items.clear();
        AddItems(1);
        TimeLineItem& item = *timeline.items[0];
        // Values that differ from both tried, so that a refusal that still stores shows.
        item.trim_start = 7;
        item.trim_end = 8;
        item.info.org_duration = 9;
        item.replace_audio_trim_start = 10;
        item.replace_audio_trim_end = 11;
        const int64_t before = c.stored(item);

        EXPECT_FALSE(c.set(edit, c.invalid));
        // The seed check after the valid call below relies on this helper having planted the seed
        // again once the error was checked.
        ExpectError(10021010, c.message);
        ASSERT_EQ(edit->GetItemCount(), 1);
        // A refused insertion must not leave a new item in front, so the first source is still the
        // original one.
        EXPECT_EQ(SourceOf(0), "clip0");
        EXPECT_EQ(c.stored(*timeline.items[0]), before);

        ASSERT_TRUE(c.set(edit, c.valid));
        EXPECT_TRUE(ThreadErrorIsSeed());
        // Looks up item 0 again instead of using the reference from above: after an insertion the
        // first item is the new one, and the reference still means the old one.
        EXPECT_EQ(c.stored(*timeline.items[0]), c.valid);
        const std::string path = dir.File("times.crix");
        ASSERT_TRUE(edit->Save(path.c_str()));
        // A second timeline is used for loading, so the value can only have come from the file. It
        // also has to hold an item before the comparison may index it.
        Zentro::CCliprowTimeLine reloaded{nullptr};
        ASSERT_TRUE(reloaded.Load(path.c_str()));
        ASSERT_FALSE(reloaded.items.empty());
        EXPECT_EQ(c.stored(*reloaded.items[0]), c.valid);
    }
}

TEST_F(EditTest, RemoveItemDestroysItAndClosesTheGap)
{
    AddItems(3);
    ReleaseLog log;
    // The doubles get the address of the local log and write to it when released, so they have to
    // go before it does. RemoveItem takes care of that within the test.
    timeline.items[1]->opened_clip.reset(new LoggedSource(&log, "clip1.opened"));
    timeline.items[1]->trimmed_clip.reset(new LoggedReader(&log, "clip1.reader"));

    EXPECT_FALSE(edit->RemoveItem(3)); // equal to the count
    ExpectError(10021000, "Bad item index");

    ASSERT_TRUE(edit->RemoveItem(1));
    // Checks the order as well as the release: the opened clip is noted before the reader.
    EXPECT_EQ(log, (ReleaseLog{"clip1.opened", "clip1.reader"}));
    ASSERT_EQ(edit->GetItemCount(), 2);
    EXPECT_EQ(SourceOf(0), "clip0");
    EXPECT_EQ(SourceOf(1), "clip2");

    // clip2 moved from index 2 to 1 when clip1 was removed, so it is the one taken here.
    ASSERT_TRUE(edit->RemoveItem(1));
    ASSERT_TRUE(edit->RemoveItem(0));
    EXPECT_EQ(edit->GetItemCount(), 0);
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(EditTest, RemoveAllItemsKeepsTheSettings)
{
    AddItems(3);
    ReleaseLog log;
    timeline.items[0]->crop_pan.reset(new LoggedCropPan(&log));
    // Mode, video format and replacement audio belong to the timeline and not to an item, so they
    // have to outlast the removal of all items.
    ASSERT_TRUE(edit->SetMode(2));
    ASSERT_TRUE(edit->SetVideoFormat(320, 240, 4));
    edit->SetReplaceAudio("m.mp3", nullptr, 1);

    edit->RemoveAllItems();
    EXPECT_EQ(edit->GetItemCount(), 0);
    // Dropping the items also releases what was attached to them, here the crop and pan object of
    // item 0.
    EXPECT_EQ(log, ReleaseLog{"crop_pan"});
    EXPECT_EQ(edit->GetMode(), 2);
    EXPECT_EQ(timeline.width, 320);
    EXPECT_EQ(timeline.pix_fmt, 4);
    EXPECT_EQ(timeline.replace_audio_source, "m.mp3");
    // Calling it on a timeline that is already empty is allowed and sets no error.
    edit->RemoveAllItems();
    EXPECT_TRUE(ThreadErrorIsSeed());
}

} // namespace
} // namespace cliprow_test
