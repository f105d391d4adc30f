// Editing an item's video effects, watermarks, watermark effects and subtitle file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "unit/support/log_capture.h"
#include "unit/timeline/edit_fixture.h"

namespace cliprow_test
{
namespace
{

using Zentro::WatermarkDesc;

// Prepares items 0 and 1, so index 2 is the first invalid one in these tests. Edits go through
// edit, and their effect is checked directly in timeline. The base set-up runs first because
// AddItems builds on it.
class EffectEditTest : public EditTest
{
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        AddItems(2);
    }

    // Names of item 0's effects in order.
    std::string EffectNames() const
    {
        std::string names;
        // A space goes before each name but the first, so two effects read "e0 e1" and none give
        // an empty text.
        for (const Zentro::ItemEffect& e : timeline.items[0]->effects)
            names += (names.empty() ? "" : " ") + e.name;
        return names;
    }

    // Zeroing the block first leaves its path arrays as empty strings. The fields set afterwards
    // are those where zero is not wanted; duration -2 and zIndex -1 are also the defaults of a new
    // ItemWatermark.
    static WatermarkDesc Desc()
    {
        WatermarkDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.duration = -2;
        desc.zIndex = -1;
        desc.loop = 1;
        desc.width = 100;
        desc.height = 50;
        return desc;
    }
};

// A position past the end appends, and the return value is the index where the effect really
// landed, not the one asked for.
TEST_F(EffectEditTest, InsertItemEffectPlacesByPositionAndReturnsIt)
{
    struct Case
    {
        uint32_t position;
        int32_t result;
        const char* order;
    };
    // With two effects present, positions 2, 5 and 0xFFFFFFFF all give index 2. The last one shows
    // that the position is taken as unsigned and not as -1.
    const Case cases[] = {
        {5, 2, "e0 e1 new"}, {0, 0, "new e0 e1"},           {1, 1, "e0 new e1"},
        {2, 2, "e0 e1 new"}, {0xFFFFFFFFu, 2, "e0 e1 new"},
    };
    for (const Case& c : cases)
    {
        // Each case starts again from e0 and e1; their position 9 is past the end, so they append
        // as 0 and 1.
        timeline.items[0]->effects.clear();
        ASSERT_EQ(edit->InsertItemEffect(0, 9, 0, -1, "e0", nullptr, nullptr), 0);
        ASSERT_EQ(edit->InsertItemEffect(0, 9, 0, -1, "e1", nullptr, nullptr), 1);
        EXPECT_EQ(edit->InsertItemEffect(0, c.position, 10, 20, "new", nullptr, nullptr), c.result)
            << c.position;
        EXPECT_EQ(EffectNames(), c.order) << c.position;
        EXPECT_EQ(edit->GetItemEffectCount(0), 3);
    }
    // Relies on the last case having appended its effect at index 2; reordering the cases can
    // break this.
    const Zentro::ItemEffect& inserted = timeline.items[0]->effects[2];
    EXPECT_EQ(inserted.start, 10);
    EXPECT_EQ(inserted.duration, 20);
    EXPECT_EQ(edit->GetItemEffectCount(1), 0);
    // Successful edits must leave the thread's error object as it was seeded.
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(EffectEditTest, ParameterMapsKeepTheFirstValueOfEachName)
{
    // The second "a" is ignored, so its value 3 is lost, and the null name ends the list before
    // "c" is reached. What remains is a=1 and b=2.
    const char* names[] = {"a", "b", "a", nullptr, "c"};
    const char* values[] = {"1", "2", "3", nullptr, "4"};
    const char* no_names[] = {nullptr};
    const char* null_value[] = {nullptr, nullptr};
    const char* names_x[] = {"x", nullptr};
    struct Case
    {
        const char* const* names;
        const char* const* values;
        Zentro::EffectParams expected;
    };
    // A null names or values array, or a list that ends at once, means no parameters and is not an
    // error.
    const Case cases[] = {
        {names, values, {{"a", "1"}, {"b", "2"}}}, // stops at the null name
        {no_names, values, {}},
        {names, nullptr, {}},
        {nullptr, values, {}},
    };
    for (const Case& c : cases)
    {
        timeline.items[0]->effects.clear();
        ASSERT_EQ(edit->InsertItemEffect(0, 0, 0, -1, "fx", c.names, c.values), 0);
        EXPECT_EQ(timeline.items[0]->effects[0].params, c.expected);
    }
    EXPECT_TRUE(ThreadErrorIsSeed());

    // A name without its value is refused rather than read through a null pointer.
    EXPECT_EQ(edit->InsertItemEffect(0, 0, 0, -1, "fx", names_x, null_value), -1);
    ExpectError(10021003, "Bad pointer");
    // The one effect is from the last case of the loop; the refused insertion added nothing.
    EXPECT_EQ(edit->GetItemEffectCount(0), 1);
}

// AddItemEffect refuses a null name with the same code and message, and neither call leaves an
// effect behind.
TEST_F(EffectEditTest, InsertItemEffectRefusesANullName)
{
    EXPECT_EQ(edit->InsertItemEffect(0, 0, 0, -1, nullptr, nullptr, nullptr), -1);
    ExpectError(10021003, "Bad pointer");
    EXPECT_EQ(edit->AddItemEffect(0, 0, nullptr, nullptr, nullptr), -1);
    ExpectError(10021003, "Bad pointer");
    EXPECT_EQ(edit->GetItemEffectCount(0), 0);
}

TEST_F(EffectEditTest, AddItemEffectInsertsWithStartZeroAndDurationToTheEnd)
{
    const char* names[] = {"k", nullptr};
    const char* values[] = {"v", nullptr};
    // Position 7 on an item without effects appends, so the result is index 0.
    ASSERT_EQ(edit->AddItemEffect(0, 7, "sharpen", names, values), 0);
    const Zentro::ItemEffect& effect = timeline.items[0]->effects[0];
    EXPECT_EQ(effect.name, "sharpen");
    EXPECT_EQ(effect.start, 0);
    // Duration -1 stands for the end of the item; seen as unsigned, its 32 bits are all ones.
    EXPECT_EQ(static_cast<uint32_t>(effect.duration), 0xFFFFFFFFu);
    EXPECT_EQ(effect.params.at("k"), "v");
}

// AddItemEffect goes through the operation table, so an override of InsertItemEffect is used.
class RecordingTimeLine : public Zentro::CCliprowTimeLine
{
public:
    RecordingTimeLine() : CCliprowTimeLine(nullptr) {}
    // Records the arguments and inserts nothing. The result 1234 is no index a real insertion
    // would give here, so a caller that returns it must have passed it through.
    int32_t InsertItemEffect(int32_t item, uint32_t position, int32_t start, int32_t duration,
                             const char* name, const char* const* names,
                             const char* const* values) override
    {
        // A null name is replaced by a text, because building a std::string from a null pointer is
        // undefined.
        calls.push_back({item, position, start, duration, name ? name : "(null)"});
        return 1234;
    }
    struct Call
    {
        int32_t item;
        uint32_t position;
        int32_t start;
        int32_t duration;
        std::string name;
    };
    std::vector<Call> calls;
};

TEST(AddItemEffect, CallsInsertItemEffectThroughTheTable)
{
    RecordingTimeLine recording;
    // The call is made through the interface pointer, as a host would make it.
    Zentro::ICliprowTimeLine* edit = &recording;
    // The invalid item -5 reaches the override unchanged, so AddItemEffect leaves the index check
    // to InsertItemEffect and adds just start 0 and duration -1.
    EXPECT_EQ(edit->AddItemEffect(-5, 3, "blur", nullptr, nullptr), 1234);
    // Asserted before indexing, since calls[0] does not exist if the override was bypassed.
    ASSERT_EQ(recording.calls.size(), 1u);
    EXPECT_EQ(recording.calls[0].item, -5);
    EXPECT_EQ(recording.calls[0].position, 3u);
    EXPECT_EQ(recording.calls[0].start, 0);
    EXPECT_EQ(recording.calls[0].duration, -1);
    EXPECT_EQ(recording.calls[0].name, "blur");
}

TEST_F(EffectEditTest, RemoveItemEffectShiftsLaterEffects)
{
    for (const char* name : {"e0", "e1", "e2"})
        ASSERT_GE(edit->AddItemEffect(0, 99, name, nullptr, nullptr), 0);
    // Three effects occupy indices 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(edit->RemoveItemEffect(0, 3));
    ExpectError(10021000, "Bad item video effect index");
    EXPECT_FALSE(edit->RemoveItemEffect(1, 0)); // item 1 has none
    ExpectError(10021000, "Bad item video effect index");
    ASSERT_TRUE(edit->RemoveItemEffect(0, 1));
    EXPECT_EQ(EffectNames(), "e0 e2");
    // Removing e1 moved e2 from index 2 to 1, so the same index now removes e2 and leaves e0 at 0.
    ASSERT_TRUE(edit->RemoveItemEffect(0, 1));
    ASSERT_TRUE(edit->RemoveItemEffect(0, 0));
    EXPECT_EQ(edit->GetItemEffectCount(0), 0);
}

TEST_F(EffectEditTest, InsertItemWatermarkReadsTheBlock)
{
    WatermarkDesc desc = Desc();
    desc.watermark_item_offset = 40;
    desc.start = 1000;
    // The bits 0xFFF6 in a signed 16-bit field are 65526 - 65536 = -10, so the sign must survive
    // the copy into the watermark.
    desc.x = static_cast<int16_t>(0xFFF6);
    desc.y = 30;
    // Width is the opposite case: 0xFFFF must arrive as 65535 and not as -1.
    desc.width = 0xFFFF;
    desc.xAlign = 2;
    desc.yAlign = 1;
    std::strcpy(desc.any_shape_watermark_mask_path, "mask.png");
    std::strcpy(desc.any_shape_watermark_mask_ring_path, "ring.png");
    desc.x_end = 500;
    desc.watermark_transparent_begin = 20;

    ASSERT_EQ(edit->InsertItemWatermark(0, 0, "logo.png", "caption", &desc), 0);
    ASSERT_EQ(edit->GetItemWatermarkCount(0), 1);
    // This reference is used before the insertions further down, which may move the stored
    // watermarks and invalidate it.
    const Zentro::ItemWatermark& w = timeline.items[0]->watermarks[0];
    EXPECT_EQ(w.source, "logo.png");
    EXPECT_EQ(w.text, "caption");
    EXPECT_EQ(w.watermark_item_offset, 40);
    EXPECT_EQ(w.start, 1000);
    EXPECT_EQ(w.duration, -2);
    EXPECT_EQ(w.zIndex, -1);
    EXPECT_TRUE(w.loop);
    EXPECT_EQ(w.x, -10);
    EXPECT_EQ(w.y, 30);
    EXPECT_EQ(w.width, 65535);
    EXPECT_EQ(w.height, 50);
    EXPECT_EQ(w.xAlign, 2);
    EXPECT_EQ(w.yAlign, 1);
    EXPECT_EQ(w.any_shape_watermark_mask_path, "mask.png");
    EXPECT_EQ(w.any_shape_watermark_mask_ring_path, "ring.png");
    EXPECT_EQ(w.x_end, 500);
    EXPECT_EQ(w.watermark_transparent_begin, 20);
    EXPECT_TRUE(w.effects.empty());

    // A null text is an empty one; positions past the end append.
    ASSERT_EQ(edit->InsertItemWatermark(0, 40, "", nullptr, &desc), 1);
    EXPECT_EQ(timeline.items[0]->watermarks[1].text, "");
    // Inserting at 0 shifts the others, so logo.png is found at index 1 afterwards.
    ASSERT_EQ(edit->InsertItemWatermark(0, 0, "first.png", nullptr, &desc), 0);
    EXPECT_EQ(timeline.items[0]->watermarks[1].source, "logo.png");
    EXPECT_TRUE(ThreadErrorIsSeed());
}

// The first row has a bad index and two null pointers, yet the index is reported, so it is checked
// first. Either pointer being null on its own gives "Bad pointer".
TEST_F(EffectEditTest, InsertItemWatermarkChecksIndexThenSourceThenDesc)
{
    const WatermarkDesc desc = Desc();
    struct Case
    {
        int32_t item;
        const char* source;
        const WatermarkDesc* desc;
        uint32_t code;
        const char* message;
    };
    const Case cases[] = {
        {2, nullptr, nullptr, 10021000, "Bad item index"},
        {0, nullptr, &desc, 10021003, "Bad pointer"},
        {0, "logo.png", nullptr, 10021003, "Bad pointer"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(edit->InsertItemWatermark(c.item, 0, c.source, "t", c.desc), -1);
        ExpectError(c.code, c.message);
    }
    // No refused call may leave a half-built watermark behind.
    EXPECT_EQ(edit->GetItemWatermarkCount(0), 0);
}

TEST_F(EffectEditTest, WatermarkEffectsLiveAndDieWithTheirWatermark)
{
    const WatermarkDesc desc = Desc();
    ASSERT_EQ(edit->InsertItemWatermark(0, 0, "a.png", nullptr, &desc), 0);
    ASSERT_EQ(edit->InsertItemWatermark(0, 1, "b.png", nullptr, &desc), 1);
    const char* names[] = {"p", "p", nullptr};
    const char* values[] = {"1", "2", nullptr};
    // The three insertions end as spin, fade, zoom: spin goes in at 0 and pushes fade to 1, and
    // position 77 is past the end, so zoom is appended at 2.
    EXPECT_EQ(edit->InsertWatermarkEffect(0, 0, 0, 100, 200, "fade", names, values), 0);
    EXPECT_EQ(edit->InsertWatermarkEffect(0, 0, 0, 0, -2, "spin", nullptr, nullptr), 0);
    EXPECT_EQ(edit->InsertWatermarkEffect(0, 0, 77, 0, -2, "zoom", nullptr, nullptr), 2);
    EXPECT_EQ(edit->GetWatermarkEffectCount(0, 0), 3);
    // The second watermark stays without effects, so the insertions reached the watermark they
    // named.
    EXPECT_EQ(edit->GetWatermarkEffectCount(0, 1), 0);
    const Zentro::WatermarkEffect& fade = timeline.items[0]->watermarks[0].effects[1];
    EXPECT_EQ(fade.name, "fade");
    EXPECT_EQ(fade.start, 100);
    EXPECT_EQ(fade.duration, 200);
    // The name "p" occurs twice and its first value is kept, as for item effects.
    EXPECT_EQ(fade.params, (Zentro::EffectParams{{"p", "1"}}));

    ASSERT_TRUE(edit->RemoveWatermarkEffect(0, 0, 0));
    // With spin removed from index 0, fade moves down to it.
    EXPECT_EQ(timeline.items[0]->watermarks[0].effects[0].name, "fade");
    EXPECT_TRUE(ThreadErrorIsSeed());

    // Removing the watermark takes its effects along; a new one at its place starts empty.
    ASSERT_TRUE(edit->RemoveItemWatermark(0, 0));
    // The later watermark moves down to index 0 as well.
    EXPECT_EQ(timeline.items[0]->watermarks[0].source, "b.png");
    ASSERT_EQ(edit->InsertItemWatermark(0, 0, "c.png", nullptr, &desc), 0);
    // Effects belong to the watermark and not to its index, so c.png does not inherit those of
    // a.png.
    EXPECT_EQ(edit->GetWatermarkEffectCount(0, 0), 0);
}

// There is one watermark with one effect, so index 1 is the first invalid one for both.
TEST_F(EffectEditTest, WatermarkIndexChecks)
{
    const WatermarkDesc desc = Desc();
    ASSERT_EQ(edit->InsertItemWatermark(0, 0, "a.png", nullptr, &desc), 0);
    ASSERT_EQ(edit->InsertWatermarkEffect(0, 0, 0, 0, -2, "fx", nullptr, nullptr), 0);
    struct Case
    {
        const char* operation;
        // Returns true when the operation reports failure in its own way: false, -1, or 0 for a
        // count.
        std::function<bool()> failed;
        const char* message;
    };
    // Some rows hold two faults to pin the order of the checks. A bad watermark index is reported
    // before the null name, and a bad item index before the other two.
    const std::vector<Case> cases = {
        {"GetWatermarkEffectCount", [&] { return edit->GetWatermarkEffectCount(0, 1) == 0; },
         "Bad item watermark index"},
        {"RemoveItemWatermark", [&] { return !edit->RemoveItemWatermark(0, 1); },
         "Bad item watermark index"},
        {"InsertWatermarkEffect (watermark)",
         [&]
         { return edit->InsertWatermarkEffect(0, 1, 0, 0, 0, nullptr, nullptr, nullptr) == -1; },
         "Bad item watermark index"},
        {"InsertWatermarkEffect (name)",
         [&]
         { return edit->InsertWatermarkEffect(0, 0, 0, 0, 0, nullptr, nullptr, nullptr) == -1; },
         "Bad pointer"},
        {"RemoveWatermarkEffect (watermark)", [&] { return !edit->RemoveWatermarkEffect(0, 1, 0); },
         "Bad item watermark index"},
        {"RemoveWatermarkEffect (effect)", [&] { return !edit->RemoveWatermarkEffect(0, 0, 1); },
         "Bad item watermark effect index"},
        {"RemoveWatermarkEffect (item)", [&] { return !edit->RemoveWatermarkEffect(2, 9, 9); },
         "Bad item index"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.failed()) << c.operation;
        // The message is what proves the failure of GetWatermarkEffectCount, since 0 is also a
        // valid count.
        const ThreadErrorState state = ThreadError();
        EXPECT_EQ(state.message, c.message) << c.operation;
        // The null name has code 10021003; the index errors share 10021000.
        EXPECT_EQ(state.code, std::string(c.message) == "Bad pointer" ? 10021003u : 10021000u)
            << c.operation;
        // Seeding again keeps a row from passing on the error left by the one before it.
        SeedThreadError();
    }
    // After the refusals the watermark and its effect are still there.
    EXPECT_EQ(edit->GetItemWatermarkCount(0), 1);
    EXPECT_EQ(edit->GetWatermarkEffectCount(0, 0), 1);
}

// A scratch directory with one subtitle file, made the current directory for the test.
class SubtitlePathTest : public EffectEditTest
{
protected:
    void SetUp() override
    {
        EffectEditTest::SetUp();
        dir_ = temp_.Path();
        // The old directory is saved before the change, so TearDown can return to it.
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // The relative name puts the file in the scratch directory, which works because chdir came
        // first.
        FILE* file = std::fopen("movie.srt", "w");
        ASSERT_NE(file, nullptr);
        std::fputs("1\n00:00:00,000 --> 00:00:01,000\nhello\n", file);
        std::fclose(file);
        // A known old value, set directly, lets the tests see whether a refused call overwrote the
        // path.
        timeline.items[0]->extern_subtitle_path = "old.srt";
    }
    void TearDown() override
    {
        // Out of the directory first: Windows removes no process's current directory.
        if (chdir(old_cwd_) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd_;
    }

    // As a member it is destroyed after TearDown has run, when the process has already left the
    // directory.
    TestSupport::TempDir temp_;
    std::string dir_;
    char old_cwd_[4096] = {};
};

// SetItemSubtitlePath reports refusals through its result and the log. Unlike the other edits
// here, a bad index or null pointer does not touch the error object.
TEST_F(SubtitlePathTest, RefusalsAreLoggedAndLeaveThePathAndErrorObject)
{
    // Capturing starts before the calls, and the text is read once after them, so it holds the
    // lines of the five refusals.
    LogCapture log;
    ASSERT_TRUE(log.ok());
    // Indices on both sides of the valid range 0 to 1 are tried, and each is expected in the log
    // with its own number.
    EXPECT_FALSE(edit->SetItemSubtitlePath(2, "movie.srt"));
    EXPECT_FALSE(edit->SetItemSubtitlePath(-1, "movie.srt"));
    EXPECT_TRUE(ThreadErrorIsSeed()) << "an index refusal touched the error object";
    EXPECT_FALSE(edit->SetItemSubtitlePath(0, nullptr));
    EXPECT_TRUE(ThreadErrorIsSeed());
    EXPECT_FALSE(edit->SetItemSubtitlePath(0, "missing.srt"));
    EXPECT_FALSE(edit->SetItemSubtitlePath(0, dir_.c_str())); // a directory is not a file
    EXPECT_TRUE(ThreadErrorIsSeed()) << "the file test erased the error object";
    EXPECT_EQ(timeline.items[0]->extern_subtitle_path, "old.srt");

    const std::string text = log.Text();
    EXPECT_NE(text.find("cannot find input index:2"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot find input index:-1"), std::string::npos) << text;
    EXPECT_NE(text.find("find null subtitle path"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot find subtitle by path:missing.srt"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot find subtitle by path:" + dir_), std::string::npos) << text;
    EXPECT_NE(text.find("INFO CliprowImporter:"), std::string::npos) << "logged at level 4";
}

// Both a relative and an absolute path are accepted, and the stored text is exactly the one passed
// in.
TEST_F(SubtitlePathTest, AnExistingFileIsStoredAsGiven)
{
    // The relative name is found because SetUp made the scratch directory current.
    EXPECT_TRUE(edit->SetItemSubtitlePath(0, "movie.srt"));
    EXPECT_EQ(timeline.items[0]->extern_subtitle_path, "movie.srt"); // not made absolute
    // The file test clears the error object for itself; what the host has not read stays.
    EXPECT_TRUE(ThreadErrorIsSeed());

    const std::string absolute = dir_ + "/movie.srt";
    // Uses item 1, which also shows that the path goes to the item named by the index.
    EXPECT_TRUE(edit->SetItemSubtitlePath(1, absolute.c_str()));
    EXPECT_EQ(timeline.items[1]->extern_subtitle_path, absolute);
}

} // namespace
} // namespace cliprow_test
