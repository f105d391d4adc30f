// The timeline model: copies, destruction and clearing, play lengths and navigation.
#include <gtest/gtest.h>

#include "base/base_exception.h"
#include "timeline/cliprow_timeline.h"
#include "unit/timeline/attachment_doubles.h"

namespace cliprow_test
{
namespace
{

using Zentro::CCliprowTimeLine;
using Zentro::TimeLineItem;

// A host pointer that is only compared, never called.
Zentro::IAVHost* const kHost = reinterpret_cast<Zentro::IAVHost*>(uintptr_t{0x1000});
// Tests only compare this address. It points at no object, so a call through it would crash the
// test run.
Zentro::IItemCallback* const kCallback =
    reinterpret_cast<Zentro::IItemCallback*>(uintptr_t{0x2000});

// Hangs one of every run-time attachment on item, each logging under "<prefix>.<field>".
void Attach(TimeLineItem* item, ReleaseLog* log, const std::string& prefix)
{
    // Eight objects in all, and several tests count on that: 8 log entries for one item, 9 with a
    // shared track, 17 for two items and a shared track. A new attachment here changes those
    // counts and belongs in ExpectNoAttachments as well.
    item->opened_clip.reset(new LoggedSource(log, prefix + ".opened_clip"));
    item->opened_clip_ext.reset(new LoggedSource(log, prefix + ".opened_clip_ext"));
    item->opened_replace_audio.reset(new LoggedSource(log, prefix + ".opened_replace_audio"));
    item->watermark_compositor.reset(new LoggedVideoObject(log, prefix + ".watermark_compositor"));
    // The crop object takes no prefix. It logs as plain "crop_pan" whichever item it hangs on, so
    // its entry cannot tell two items apart.
    item->crop_pan.reset(new LoggedCropPan(log));
    // Each entry takes over the raw pointer it is given and releases the object with the list. Two
    // entries are needed to show the order of release inside the list.
    item->clip_effects.push_back({0, 100, new LoggedVideoObject(log, prefix + ".effect0")});
    item->clip_effects.push_back({100, 200, new LoggedVideoObject(log, prefix + ".effect1")});
    item->trimmed_clip.reset(new LoggedReader(log, prefix + ".trimmed_clip"));
}

// Every run-time attachment of item is empty.
void ExpectNoAttachments(const TimeLineItem& item)
{
    // Mirrors Attach field by field. An attachment missing here could be left behind by a copy or
    // a release without this check failing.
    EXPECT_EQ(item.opened_clip, nullptr);
    EXPECT_EQ(item.opened_clip_ext, nullptr);
    EXPECT_EQ(item.opened_replace_audio, nullptr);
    EXPECT_EQ(item.watermark_compositor, nullptr);
    EXPECT_EQ(item.crop_pan, nullptr);
    EXPECT_TRUE(item.clip_effects.empty());
    EXPECT_EQ(item.trimmed_clip, nullptr);
}

// Builds an item with its plain fields filled and nothing attached. Neighbouring numbers differ,
// so a copy that takes a value from the wrong field shows up in the comparisons.
std::unique_ptr<TimeLineItem> FullItem()
{
    auto item = std::make_unique<TimeLineItem>();
    item->source = "a.mp4?vstreamid=1";
    item->source_importer = "imp";
    item->replace_audio_source = "r.wav";
    item->replace_audio_importer = "rimp";
    item->replace_audio_loop = true;
    item->deinterlace = 3;
    item->sound_scale = 0.5;
    item->has_audio = true;
    item->source_missing = true;
    item->replace_audio_missing = true;
    // The paddings and crops are the single digits 1 to 8, which lets the copy test fold four of
    // them into one decimal number.
    item->pad_left = 1;
    item->pad_top = 2;
    item->pad_right = 3;
    item->pad_bottom = 4;
    item->crop_left = 5;
    item->crop_top = 6;
    item->crop_right = 7;
    item->crop_bottom = 8;
    item->trim_start = 100;
    item->trim_start_feture = 11;
    item->trim_end = 900;
    item->trim_end_feture = 12;
    // Written directly rather than through UpdatePlayDuration. 800 agrees with the trims, 900 -
    // 100.
    item->play_duration = 800;
    item->info.org_duration = 5000;
    item->info.org_width = 1920;
    item->info.org_height = 1080;
    item->info.org_framerate = Zentro::PackFrameRate(1001, 30000);
    item->info.org_samplerate = 48000;
    item->info.org_channels = 6;
    item->info.org_aspect = 9;
    item->audio_fadein = 250;
    item->audio_fadeout = 350;
    item->replace_audio_trim_start = 10;
    item->replace_audio_trim_end = 20;
    item->extern_subtitle_path = "s.srt";
    Zentro::ItemEffect effect;
    effect.name = "blur";
    effect.start = 5;
    effect.duration = 6;
    effect.params = {{"radius", "3"}};
    item->effects.push_back(effect);
    Zentro::ItemWatermark watermark;
    watermark.source = "logo.png";
    watermark.text = "hi";
    watermark.effects.push_back({"fade", {{"k", "v"}}, 1, 2});
    item->watermarks.push_back(watermark);
    return item;
}

// Runs in three steps on one pair of items: compare the fields, change the original's nested data
// to prove that nothing is shared, then destroy the original and count the releases while the copy
// is still alive.
TEST(TimeLineItemCopy, CopiesEveryFieldButAttachmentsAndReplaceAudioMissing)
{
    ReleaseLog log;
    std::unique_ptr<TimeLineItem> original = FullItem();
    Attach(original.get(), &log, "orig");

    const TimeLineItem copy(*original);

    EXPECT_EQ(copy.source, "a.mp4?vstreamid=1");
    EXPECT_EQ(copy.source_importer, "imp");
    EXPECT_EQ(copy.replace_audio_source, "r.wav");
    EXPECT_EQ(copy.replace_audio_importer, "rimp");
    EXPECT_TRUE(copy.replace_audio_loop);
    EXPECT_EQ(copy.deinterlace, 3);
    EXPECT_EQ(copy.sound_scale, 0.5);
    EXPECT_TRUE(copy.has_audio);
    EXPECT_TRUE(copy.source_missing);
    // This flag is true in the original and still comes out false: it is the one plain field that
    // a copy resets instead of taking over.
    EXPECT_FALSE(copy.replace_audio_missing);
    // One digit for each side: 1 + 2*10 + 3*100 + 4*1000 = 4321. Swapping any two sides would
    // change the sum, which a plain sum would hide.
    EXPECT_EQ(copy.pad_left + copy.pad_top * 10 + copy.pad_right * 100 + copy.pad_bottom * 1000,
              4321);
    EXPECT_EQ(copy.crop_left + copy.crop_top * 10 + copy.crop_right * 100 + copy.crop_bottom * 1000,
              8765);
    EXPECT_EQ(copy.trim_start, 100u);
    EXPECT_EQ(copy.trim_start_feture, 11u);
    EXPECT_EQ(copy.trim_end, 900u);
    EXPECT_EQ(copy.trim_end_feture, 12u);
    EXPECT_EQ(copy.play_duration, 800u);
    // Compares the raw bytes of the whole block, so info has to stay plain data. With a string or
    // an owning pointer in it, equal content would no longer mean equal bytes.
    EXPECT_EQ(0, std::memcmp(&copy.info, &original->info, sizeof copy.info));
    EXPECT_EQ(copy.audio_fadein, 250);
    EXPECT_EQ(copy.audio_fadeout, 350);
    EXPECT_EQ(copy.replace_audio_trim_start, 10);
    EXPECT_EQ(copy.replace_audio_trim_end, 20);
    EXPECT_EQ(copy.extern_subtitle_path, "s.srt");

    ExpectNoAttachments(copy);

    // Effects and watermarks are the copy's own.
    original->effects[0].params["radius"] = "9";
    // This map lies two levels down, inside an effect inside a watermark, so a copy that shared
    // only the inner level would be caught too.
    original->watermarks[0].effects[0].params["k"] = "changed";
    // ASSERT rather than EXPECT, because the lines below index the element and must not run on an
    // empty list.
    ASSERT_EQ(copy.effects.size(), 1u);
    EXPECT_EQ(copy.effects[0].name, "blur");
    EXPECT_EQ(copy.effects[0].start, 5);
    EXPECT_EQ(copy.effects[0].duration, 6);
    EXPECT_EQ(copy.effects[0].params.at("radius"), "3");
    ASSERT_EQ(copy.watermarks.size(), 1u);
    EXPECT_EQ(copy.watermarks[0].text, "hi");
    EXPECT_EQ(copy.watermarks[0].effects[0].params.at("k"), "v");

    // Only the original's attachments are released, once each, when it goes.
    original.reset();
    EXPECT_EQ(log.size(), 8u);
}

TEST(TimeLineItemDestruction, ReleasesEachAttachmentOnceInOrder)
{
    // Declared outside the inner block, since the attachments write to the log while the item is
    // being destroyed and the comparison comes after that.
    ReleaseLog log;
    {
        TimeLineItem item;
        Attach(&item, &log, "i");
    }
    // Comparing the whole list checks three things at once: nothing is left out, nothing is
    // released twice, and the opened clip goes first while the trimmed reader goes last.
    const ReleaseLog expected = {"i.opened_clip",
                                 "i.opened_clip_ext",
                                 "i.opened_replace_audio",
                                 "i.watermark_compositor",
                                 "crop_pan",
                                 "i.effect0",
                                 "i.effect1",
                                 "i.trimmed_clip"};
    EXPECT_EQ(log, expected);
}

// The effect list grows while a clip opens; entries that move with it keep their objects.
TEST(TimeLineItemDestruction, EffectObjectsSurviveTheListGrowing)
{
    ReleaseLog log;
    ReleaseLog expected;
    {
        TimeLineItem item;
        // Forty additions make a growing array move its entries several times. Each move must hand
        // the object over, because an old entry that kept its pointer would release the object
        // when it is destroyed.
        for (int i = 0; i < 40; ++i)
        {
            const std::string name = "effect" + std::to_string(i);
            item.clip_effects.push_back({i, 1, new LoggedVideoObject(&log, name)});
            expected.push_back(name);
        }
        for (const Zentro::ClipEffect& effect : item.clip_effects)
            EXPECT_NE(effect.object, nullptr);
        // Checked while the item is still alive. After the block the log is full in any case, and
        // an early release could no longer be told from the final one.
        EXPECT_TRUE(log.empty()) << "an object was released while the list grew";
    }
    EXPECT_EQ(log, expected);
}

TEST(TimeLineItemDestruction, ReleaseAttachmentsResetsThemAndKeepsTheFlags)
{
    ReleaseLog log;
    TimeLineItem item;
    item.has_audio = true;
    item.source_missing = true;
    item.replace_audio_missing = true;
    Attach(&item, &log, "i");

    // Does by hand what the destructor does, but leaves a usable item: the pointers are reset, and
    // the flags describing the sources stay as they were.
    item.ReleaseAttachments();
    EXPECT_EQ(log.size(), 8u);
    ExpectNoAttachments(item);
    EXPECT_TRUE(item.has_audio);
    EXPECT_TRUE(item.source_missing);
    EXPECT_TRUE(item.replace_audio_missing);

    item.ReleaseAttachments(); // nothing left to release
    EXPECT_EQ(log.size(), 8u);

    // The item can take new attachments after a release. ReleaseClipEffects is then tried alone,
    // on a list that holds one object.
    item.clip_effects.push_back({0, 1, new LoggedVideoObject(&log, "late")});
    item.ReleaseClipEffects();
    EXPECT_EQ(log.back(), "late");
    EXPECT_TRUE(item.clip_effects.empty());
}

TEST(TimeLineCopy, CopiesSettingsAndItemsButNoRunTimeObjects)
{
    ReleaseLog log;
    // Held by pointer so that the test can destroy the original at a chosen moment and read the
    // log afterwards.
    auto original = std::make_unique<CCliprowTimeLine>(kHost);
    original->width = 1280;
    original->height = 720;
    original->pix_fmt = 5;
    original->fps = 25.0;
    original->channels = 2;
    original->samplerate = 48000;
    original->sampleformat = 9;
    original->littlendian = false;
    original->replace_audio_source = "music.mp3";
    original->replace_audio_importer = "mp3";
    original->replace_audio_loop = true;
    original->mode = 1;
    original->item_callback = kCallback;
    original->shared_replace_audio.reset(new LoggedSource(&log, "shared"));
    original->items.push_back(FullItem());
    // The second item is nearly empty and has no attachments. It shows that the order of the items
    // is kept, and it adds nothing to the release count.
    original->items.push_back(std::make_unique<TimeLineItem>());
    original->items[1]->source = "second";
    Attach(original->items[0].get(), &log, "orig");

    {
        // The copy lives only inside this block, so it is destroyed before the original. Had it
        // taken over any logged object, the log would already hold an entry after the block.
        const CCliprowTimeLine copy(*original);
        EXPECT_EQ(copy.width, 1280);
        EXPECT_EQ(copy.height, 720);
        EXPECT_EQ(copy.pix_fmt, 5);
        EXPECT_EQ(copy.fps, 25.0);
        EXPECT_EQ(copy.channels, 2);
        EXPECT_EQ(copy.samplerate, 48000);
        EXPECT_EQ(copy.sampleformat, 9);
        EXPECT_FALSE(copy.littlendian);
        EXPECT_EQ(copy.replace_audio_source, "music.mp3");
        EXPECT_EQ(copy.replace_audio_importer, "mp3");
        EXPECT_TRUE(copy.replace_audio_loop);
        EXPECT_EQ(copy.mode, 1);
        EXPECT_EQ(copy.host, kHost);
        EXPECT_EQ(copy.item_callback, kCallback);
        EXPECT_EQ(copy.shared_replace_audio, nullptr);
        ASSERT_EQ(copy.items.size(), 2u);
        // A different address means that the timeline copy duplicates its items instead of
        // pointing at the original's.
        EXPECT_NE(copy.items[0].get(), original->items[0].get());
        EXPECT_EQ(copy.items[0]->source, "a.mp4?vstreamid=1");
        EXPECT_EQ(copy.items[0]->opened_clip, nullptr);
        EXPECT_TRUE(copy.items[0]->source_missing);
        // The items are copied under the same rule as a single item, so this flag is reset here
        // too.
        EXPECT_FALSE(copy.items[0]->replace_audio_missing);
        EXPECT_EQ(copy.items[1]->source, "second");
    }
    EXPECT_TRUE(log.empty()) << "the copy released objects it does not own";

    original.reset();
    // Eight objects from the first item and the shared track make 9. The shared track comes last,
    // after the items.
    EXPECT_EQ(log.size(), 9u);
    EXPECT_EQ(log.back(), "shared");
}

// Every setting first gets a value other than its default, so that a field forgotten by Clear
// keeps a visible trace. The host and the callback are not settings and must survive, as the
// timeline can be filled again afterwards.
TEST(TimeLineClear, RestoresDefaultsKeepsHostAndCallbackAndReleasesEverything)
{
    ReleaseLog log;
    CCliprowTimeLine timeline(kHost);
    timeline.width = 1;
    timeline.height = 2;
    timeline.pix_fmt = 3;
    timeline.fps = 4.0;
    timeline.channels = 5;
    timeline.samplerate = 6;
    timeline.sampleformat = 7;
    timeline.littlendian = false;
    timeline.replace_audio_source = "x";
    timeline.replace_audio_importer = "y";
    timeline.replace_audio_loop = true;
    timeline.mode = 2;
    timeline.item_callback = kCallback;
    timeline.shared_replace_audio.reset(new LoggedSource(&log, "shared"));
    timeline.items.push_back(std::make_unique<TimeLineItem>());
    timeline.items.push_back(std::make_unique<TimeLineItem>());
    Attach(timeline.items[0].get(), &log, "a");
    Attach(timeline.items[1].get(), &log, "b");

    timeline.Clear();

    EXPECT_EQ(timeline.width, 0);
    EXPECT_EQ(timeline.height, 0);
    // Unset is -1 here, not 0 as for the other numbers.
    EXPECT_EQ(timeline.pix_fmt, -1);
    EXPECT_EQ(timeline.fps, 0.0);
    EXPECT_EQ(timeline.channels, 0);
    EXPECT_EQ(timeline.samplerate, 0);
    EXPECT_EQ(timeline.sampleformat, 0);
    // The default is true, so clearing this field like the other flags, to false, would be wrong.
    EXPECT_TRUE(timeline.littlendian);
    EXPECT_TRUE(timeline.replace_audio_source.empty());
    EXPECT_TRUE(timeline.replace_audio_importer.empty());
    EXPECT_FALSE(timeline.replace_audio_loop);
    EXPECT_EQ(timeline.mode, 0);
    EXPECT_EQ(timeline.host, kHost);
    EXPECT_EQ(timeline.item_callback, kCallback);
    EXPECT_EQ(timeline.shared_replace_audio, nullptr);
    EXPECT_TRUE(timeline.items.empty());
    // Items go first, in play order, then the shared track.
    ASSERT_EQ(log.size(), 17u);
    // Each item takes eight entries: the first fills 0 to 7, the second 8 to 15, and the shared
    // track is entry 16, which gives the 17 above.
    EXPECT_EQ(log[0], "a.opened_clip");
    EXPECT_EQ(log[8], "b.opened_clip");
    EXPECT_EQ(log[16], "shared");

    timeline.Clear(); // a second clear finds nothing to release
    EXPECT_EQ(log.size(), 17u);
}

// One row of the play length table. The last two fields have defaults, so rows without a
// frame-accurate end can stop after four numbers.
struct PlayDurationCase
{
    uint32_t trim_start;
    uint32_t trim_end;
    uint32_t org_duration;
    uint32_t expected;
    uint32_t end_feature = 0;   // a frame-accurate end
    uint64_t org_framerate = 0; // packed (denominator, numerator)
};

class PlayDurationTest : public ::testing::TestWithParam<PlayDurationCase>
{
};

TEST_P(PlayDurationTest, FollowsTheTrimsAndTheSourceLength)
{
    const PlayDurationCase& c = GetParam();
    TimeLineItem item;
    item.trim_start = c.trim_start;
    item.trim_end = c.trim_end;
    item.info.org_duration = c.org_duration;
    item.trim_end_feture = c.end_feature;
    item.info.org_framerate = c.org_framerate;
    // A value no row expects. It proves that the length is really written, above all in the rows
    // that expect 0.
    item.play_duration = 12345;
    item.UpdatePlayDuration();
    EXPECT_EQ(item.play_duration, c.expected)
        << "trim " << c.trim_start << ".." << c.trim_end << " of " << c.org_duration;
}

// The largest 32-bit value as a trim end means "up to the end of the source". If the source length
// is unknown as well, the play length is 0.
constexpr uint32_t kToEnd = 0xFFFFFFFFu;

// The end is cut to the source length when that is known, the start is subtracted, and the result
// never falls below 0: 5000..20000 of 12000 gives 12000 - 5000 = 7000. With an end fingerprint and
// a known rate, one frame is added, rounded to whole milliseconds: 8040 - 7000 + 40 = 1080 at 25
// fps, 3000 + 33.37 gives 3033, and 1000 + 41.71 gives 1042.
INSTANTIATE_TEST_SUITE_P(
    Rule, PlayDurationTest,
    ::testing::Values(
        PlayDurationCase{5000, 20000, 12000, 7000},  // ends past the source
        PlayDurationCase{0, 99000, 10000, 10000},    // the whole source
        PlayDurationCase{6000, 99999, 6000, 0},      // starts at the source's end
        PlayDurationCase{5000, 20000, 0, 15000},     // source length unknown
        PlayDurationCase{5000, 8000, 12000, 3000},   // inside the source
        PlayDurationCase{3000, kToEnd, 10000, 7000}, // to the end
        PlayDurationCase{3000, kToEnd, 2000, 0},     // starts after the end
        PlayDurationCase{3000, kToEnd, 3000, 0},     // starts at the end
        PlayDurationCase{0, kToEnd, 0, 0},           // nothing known
        // A 32-bit start beyond 2^31 is still a plain unsigned number.
        PlayDurationCase{0x80000000u, kToEnd, 0xFFFFFFF0u, 0x7FFFFFF0u},
        // An end before the start plays nothing instead of wrapping.
        PlayDurationCase{8000, 5000, 0, 0}, PlayDurationCase{8000, 5000, 12000, 0},
        PlayDurationCase{0, 0, 0, 0},
        // An end fingerprint: the end frame plays for its own duration.
        PlayDurationCase{7000, 8040, 10000, 1080, 77, Zentro::PackFrameRate(1, 25)},
        PlayDurationCase{1000, 4000, 10000, 3033, 77, Zentro::PackFrameRate(1001, 30000)},
        PlayDurationCase{1000, 2000, 10000, 1042, 77, Zentro::PackFrameRate(1001, 24000)},
        // ... but not past the media's end, nor without a known rate.
        PlayDurationCase{9000, 9960, 10000, 1000, 77, Zentro::PackFrameRate(1, 25)},
        PlayDurationCase{7000, 8040, 10000, 1040, 77, 0},
        // A start fingerprint alone adds nothing.
        PlayDurationCase{7000, 8040, 10000, 1040, 0, Zentro::PackFrameRate(1, 25)}));

// Items of 1000 ms, a missing one, 2000 ms, and a playable one of 0 ms.
class NavigationTest : public ::testing::Test
{
protected:
    // On the timeline item 0 ends at 1000, item 1 takes no room, and items 2 and 3 both end at
    // 3000. The trim starts all differ, so a source position also tells which item it came from.
    // The fixture is built anew for each test, which leaves tests free to change the flags.
    void SetUp() override
    {
        Add(1000, 100, false);
        Add(500, 200, true);
        Add(2000, 300, false);
        Add(0, 400, false);
    }
    void Add(uint32_t length, uint32_t trim_start, bool missing)
    {
        auto item = std::make_unique<TimeLineItem>();
        item->play_duration = length;
        item->trim_start = trim_start;
        item->source_missing = missing;
        timeline.items.push_back(std::move(item));
    }

    ReleaseLog log; // outlives the timeline, whose items may log into it
    CCliprowTimeLine timeline{kHost};
};

TEST_F(NavigationTest, PlayableDurationSkipsMissingItems)
{
    // 1000 + 2000 + 0. Once item 1 is no longer missing, its 500 ms count as well.
    EXPECT_EQ(timeline.GetPlayableDuration(), 3000u);
    timeline.items[1]->source_missing = false;
    EXPECT_EQ(timeline.GetPlayableDuration(), 3500u);
    timeline.items.clear();
    EXPECT_EQ(timeline.GetPlayableDuration(), 0u);
}

struct FindCase
{
    uint32_t position;
    int32_t index; // -1: no item
    int32_t source_position;
};

TEST_F(NavigationTest, FindItemAtTakesTheEarlierItemAtABoundary)
{
    // A found position gives the item's trim start plus the time already played in it: 1001 is 1
    // ms into item 2, so 300 + 1 = 301. 1000 still belongs to item 0, 100 + 1000 = 1100. 3000 is
    // the end of item 2, so the zero-length item 3 behind it is not chosen.
    const FindCase cases[] = {
        {0, 0, 100},    {1, 0, 101},          {999, 0, 1099},  {1000, 0, 1100}, // end of item 0
        {1001, 2, 301}, {2999, 2, 2299},      {3000, 2, 2300},                  // end of item 2
        {3001, -1, 0},  {0xFFFFFFFFu, -1, 0},
    };
    for (const FindCase& c : cases)
    {
        // -7 is no valid result, so finding it unchanged shows that a failed lookup leaves the
        // caller's index alone.
        int32_t index = -7;
        int32_t source_position = -7;
        const TimeLineItem* item = timeline.FindItemAt(c.position, &index, &source_position);
        if (c.index < 0)
        {
            EXPECT_EQ(item, nullptr) << "position " << c.position;
            EXPECT_EQ(index, -7) << "position " << c.position;
            continue;
        }
        ASSERT_NE(item, nullptr) << "position " << c.position;
        EXPECT_EQ(item, timeline.items[static_cast<size_t>(c.index)].get());
        EXPECT_EQ(index, c.index) << "position " << c.position;
        EXPECT_EQ(source_position, c.source_position) << "position " << c.position;
    }
}

TEST_F(NavigationTest, FindItemAtReachesAZeroLengthItemOnlyAfterTheOthers)
{
    // With item 2 gone missing, position 1000 still ends item 0, and 1001 finds nothing
    // before the zero-length item 3, whose running end (1000) is below it.
    timeline.items[2]->source_missing = true;
    int32_t index = -1;
    int32_t source_position = -1;
    // Only 1000 ms are playable now. Position 1000 equals the end of item 0 and is accepted; 1001
    // lies past every running end.
    EXPECT_EQ(timeline.FindItemAt(1000, &index, &source_position), timeline.items[0].get());
    EXPECT_EQ(timeline.FindItemAt(1001, &index, &source_position), nullptr);
    // A timeline of only a zero-length item finds it at position 0.
    timeline.items[0]->source_missing = true;
    // Items 0, 1 and 2 are all missing at this point, so the running end at item 3 is still 0 and
    // position 0 matches it: index 3, source position 400 + 0.
    EXPECT_EQ(timeline.FindItemAt(0, &index, &source_position), timeline.items[3].get());
    EXPECT_EQ(index, 3);
    EXPECT_EQ(source_position, 400);
}

TEST_F(NavigationTest, NextPlayableItemSkipsMissingOnesAndEndsAfterTheLast)
{
    int32_t index = -1;
    EXPECT_EQ(timeline.NextPlayableItem(timeline.items[0].get(), &index), timeline.items[2].get());
    EXPECT_EQ(index, 2);
    // The starting item may itself be missing; the search simply goes on behind it.
    EXPECT_EQ(timeline.NextPlayableItem(timeline.items[1].get(), &index), timeline.items[2].get());
    // An item of 0 ms still counts as playable here. Only the missing flag makes the search skip
    // an item.
    EXPECT_EQ(timeline.NextPlayableItem(timeline.items[2].get(), &index), timeline.items[3].get());
    EXPECT_EQ(index, 3);
    index = -5;
    EXPECT_EQ(timeline.NextPlayableItem(timeline.items[3].get(), &index), nullptr);
    EXPECT_EQ(index, -5);
    // Items are recognised by address, so one that is not in the list has no successor, and
    // neither has a null pointer.
    const TimeLineItem stranger;
    EXPECT_EQ(timeline.NextPlayableItem(&stranger, &index), nullptr);
    EXPECT_EQ(timeline.NextPlayableItem(nullptr, &index), nullptr);
}

TEST_F(NavigationTest, SetClipFlagReachesOneOrEveryClipReader)
{
    // The items own the readers after the resets below. These raw pointers serve only to look at
    // the recorded calls and stay valid as long as the items keep their readers.
    auto* first = new LoggedReader(&log, "r0");
    auto* third = new LoggedReader(&log, "r2");
    timeline.items[0]->trimmed_clip.reset(first);
    timeline.items[2]->trimmed_clip.reset(third);

    // -1 addresses every item. Items 1 and 3 have no reader and are passed over without an error.
    EXPECT_TRUE(timeline.SetClipFlag(-1, true));
    EXPECT_EQ(first->flags, std::vector<bool>{true});
    EXPECT_EQ(third->flags, std::vector<bool>{true});

    EXPECT_TRUE(timeline.SetClipFlag(2, false));
    EXPECT_EQ(first->flags, std::vector<bool>{true});
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(third->flags, (std::vector<bool>{true, false}));

    EXPECT_TRUE(timeline.SetClipFlag(1, true)); // an item without a reader
    // -1 has a meaning of its own, so the first bad index below zero is -2. With four items, 4 is
    // the first one past the end.
    for (int32_t bad : {-2, 4, 100})
    {
        try
        {
            timeline.SetClipFlag(bad, true);
            ADD_FAILURE() << "index " << bad << " accepted";
        }
        catch (Zentro::CBaseException& e)
        {
            EXPECT_EQ(e.GetCode(), 10021000u);
            EXPECT_STREQ(e.GetMessage(), "Bad item index");
        }
    }
    // The rejected calls reached no reader: the two entries are those of the earlier valid calls.
    EXPECT_EQ(third->flags.size(), 2u);
}

TEST(TimeLineItemLookup, ItemAtAndCheckedItem)
{
    CCliprowTimeLine timeline(kHost);
    timeline.items.push_back(std::make_unique<TimeLineItem>());
    EXPECT_EQ(timeline.ItemAt(0), timeline.items[0].get());
    EXPECT_EQ(&timeline.CheckedItem(0), timeline.items[0].get());
    // Both lookups refuse the same indices in different ways, one with null and the other with an
    // exception. Here -1 is a bad index, unlike in SetClipFlag, and the two extremes catch
    // arithmetic that would wrap.
    for (int32_t bad : {-1, 1, INT32_MIN, INT32_MAX})
    {
        EXPECT_EQ(timeline.ItemAt(bad), nullptr);
        EXPECT_THROW(timeline.CheckedItem(bad), Zentro::CBaseException);
    }
}

// The movie's sound format comes from the timeline, else the first item that knows one; a rate
// or a channel count no sound has (a hostile project's or a damaged file's word) is passed over
// as an unset one, since buffers of silence and conversion are sized by it.
TEST(TimeLineSoundFormat, TakesTheFirstPlayableFormatAndPassesOverImpossibleOnes)
{
    struct Case
    {
        const char* what;
        // The timeline's own fields are 16 bits wide and the item's 32, so only an item can carry
        // a rate such as 2240662908.
        uint16_t timeline_rate, timeline_channels;
        uint32_t item_rate, item_channels;
        uint32_t want_rate, want_channels;
    };
    // Rate and channels are accepted or passed over as a pair. A timeline with 48000 but no
    // channels yields to the item's 22050 and 2, and an item with 48000 and 65535 channels does
    // not even keep its rate: the result is the fallback, 44100 and 2. 768000 and 64 are still
    // accepted.
    const Case cases[] = {
        {"nothing known", 0, 0, 0, 0, 44100, 2},
        {"the timeline's", 48000, 6, 44100, 2, 48000, 6},
        {"the item's", 0, 0, 32000, 1, 32000, 1},
        {"timeline rate without channels", 48000, 0, 22050, 2, 22050, 2},
        {"the largest rate and channels", 0, 0, 768000, 64, 768000, 64},
        {"a rate beyond any sound", 0, 0, 2240662908u, 1, 44100, 2},
        {"channels beyond any sound", 0, 0, 48000, 65535, 44100, 2},
        {"timeline channels beyond any sound", 65535, 65535, 48000, 2, 48000, 2},
    };
    for (const Case& c : cases)
    {
        CCliprowTimeLine timeline(kHost);
        timeline.samplerate = c.timeline_rate;
        timeline.channels = c.timeline_channels;
        auto item = std::make_unique<TimeLineItem>();
        item->info.org_samplerate = c.item_rate;
        item->info.org_channels = c.item_channels;
        timeline.items.push_back(std::move(item));
        uint32_t rate = 0, channels = 0;
        timeline.GetMovieAudioFormat(&rate, &channels);
        EXPECT_EQ(rate, c.want_rate) << c.what;
        EXPECT_EQ(channels, c.want_channels) << c.what;
    }
}

} // namespace
} // namespace cliprow_test
