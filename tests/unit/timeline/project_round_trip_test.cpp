// Save then load gives back the same project, and saving what was loaded gives the same bytes,
// for timelines drawn from a fixed-seed generator that reaches every stored field.
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "project_test_support.h"
#include "timeline/cliprow_timeline.h"

namespace Zentro
{
namespace
{

// Builds a timeline from a seed by drawing values in a fixed sequence from one engine. Adding,
// removing or moving a draw therefore changes what follows it for the same seed, so a seed number
// from an old failure is useful only with the same code. The standard leaves the distribution's
// algorithm open, so another standard library may give other timelines too.
class TimelineGenerator
{
public:
    explicit TimelineGenerator(uint32_t seed) : rng_(seed) {}

    // Expects a newly constructed timeline: settings are overwritten, but items are appended to
    // whatever the list holds.
    void Fill(CCliprowTimeLine* t)
    {
        // Stays within 0 to 2 because the reader turns other modes into 0, which would look like a
        // lost value.
        t->mode = Pick(0, 2);
        t->width = static_cast<uint16_t>(Bits());
        t->height = static_cast<uint16_t>(Bits());
        t->fps = FrameRate();
        t->pix_fmt = Int();
        t->samplerate = static_cast<uint16_t>(Bits());
        t->channels = static_cast<uint16_t>(Bits());
        t->littlendian = Chance();
        t->sampleformat = Int();
        t->replace_audio_source = Text();
        t->replace_audio_importer = Text();
        t->replace_audio_loop = Chance();
        const int count = Pick(0, 6);
        for (int i = 0; i < count; ++i)
        {
            auto item = std::make_unique<TimeLineItem>();
            FillItem(item.get());
            t->items.push_back(std::move(item));
        }
    }

private:
    // Sets the fields that a project file stores. Run-time ones such as has_audio and
    // play_duration are left alone, because loading does not bring them back. A newly stored field
    // has to be drawn here as well, or the round trip will not notice when it is dropped.
    void FillItem(TimeLineItem* i)
    {
        i->source = Text();
        i->source_importer = Text();
        i->replace_audio_source = Text();
        i->replace_audio_importer = Text();
        i->replace_audio_loop = Chance();
        i->deinterlace = Int();
        i->sound_scale = Chance() ? 1.0 : Real();
        i->trim_start = Time();
        // Uses the full 32 bits, unlike trim_start, since the reader applies no time range to this
        // field.
        i->trim_start_feture = Bits();
        // The open end lies outside what Time() returns, so it needs its own branch. The same
        // holds for -1 in replace_audio_trim_end.
        i->trim_end = Chance() ? 0xFFFFFFFFu : Time();
        i->trim_end_feture = Bits();
        i->audio_fadein = Chance() ? 0 : Int();
        i->audio_fadeout = Chance() ? 0 : Int();
        i->replace_audio_trim_start = static_cast<int32_t>(Time());
        i->replace_audio_trim_end = Chance() ? -1 : static_cast<int32_t>(Time());
        i->extern_subtitle_path = Text();
        i->pad_left = static_cast<uint16_t>(Bits());
        i->pad_top = static_cast<uint16_t>(Bits());
        i->pad_right = static_cast<uint16_t>(Bits());
        i->pad_bottom = static_cast<uint16_t>(Bits());
        if (Chance())
        {
            // Source properties given: keep the crops within the frame so the reader's crop
            // check leaves them alone.
            i->info.org_width = static_cast<uint32_t>(Pick(200, 8000));
            i->info.org_height = static_cast<uint32_t>(Pick(200, 8000));
            // Two opposite crops take at most 80 + 80 = 160 pixels, less than the smallest frame
            // side of 200.
            i->crop_left = static_cast<uint16_t>(Pick(0, 80));
            i->crop_right = static_cast<uint16_t>(Pick(0, 80));
            i->crop_top = static_cast<uint16_t>(Pick(0, 80));
            i->crop_bottom = static_cast<uint16_t>(Pick(0, 80));
            i->info.org_duration = Chance() ? 0 : Time();
            i->info.org_samplerate = Chance() ? 0 : Bits();
            i->info.org_channels = Chance() ? 0 : Bits();
            i->info.org_aspect = Chance() ? 0 : Bits();
            // Fills both halves of the packed rate, so values often exceed 2^53. They survive only
            // if they are written and read as exact integers and not by way of a double.
            i->info.org_framerate = Chance() ? 0 : (uint64_t{Bits()} << 32 | Bits());
        }
        else
        {
            // No source size is set in this branch, so the crops may cover the whole 16-bit range.
            i->crop_left = static_cast<uint16_t>(Bits());
            i->crop_right = static_cast<uint16_t>(Bits());
            i->crop_top = static_cast<uint16_t>(Bits());
            i->crop_bottom = static_cast<uint16_t>(Bits());
        }
        const int effects = Pick(0, 3);
        for (int e = 0; e < effects; ++e)
            i->effects.push_back(Effect<ItemEffect>());
        const int watermarks = Pick(0, 3);
        for (int w = 0; w < watermarks; ++w)
            i->watermarks.push_back(Watermark());
    }

    // Item and watermark effects share their fields.
    template <typename EffectType> EffectType Effect()
    {
        EffectType effect;
        // An empty name is not generated, so these tests say nothing about how an effect without
        // one is stored.
        effect.name = NonEmptyText();
        effect.start = Chance() ? 0 : Int();
        effect.duration = Chance() ? -1 : Int();
        effect.params = Params();
        return effect;
    }

    // The numbers here come from the full int32_t range, because a watermark's times and positions
    // may be negative.
    ItemWatermark Watermark()
    {
        ItemWatermark w;
        w.source = Text();
        w.start = Int();
        // Gives the sentinel -2 half of the draws; Int() alone would rarely produce it.
        w.duration = Chance() ? -2 : Int();
        w.watermark_item_offset = Int();
        w.loop = Chance();
        w.text = Text();
        w.any_shape_watermark_mask_path = Text();
        w.any_shape_watermark_mask_ring_path = Text();
        w.x = Int();
        w.y = Int();
        w.xAlign = Int();
        w.yAlign = Int();
        w.width = Int();
        w.height = Int();
        w.zIndex = Int();
        w.x_end = Int();
        w.y_end = Int();
        w.run_start_time = Int();
        w.run_end_time = Int();
        w.watermark_transparent_begin = Int();
        w.watermark_transparent_end = Int();
        const int effects = Pick(0, 2);
        for (int e = 0; e < effects; ++e)
            w.effects.push_back(Effect<WatermarkEffect>());
        return w;
    }

    // Keys may be empty or contain markup characters. A key drawn twice overwrites its earlier
    // value, so the result can hold fewer entries than count.
    EffectParams Params()
    {
        EffectParams params;
        const int count = Pick(0, 4);
        for (int p = 0; p < count; ++p)
            params[Text()] = Text();
        return params;
    }

    // Both ends are included. The distribution is built anew for each call, so the engine is the
    // only state carried between draws.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool Chance() { return Pick(0, 1) == 1; }
    uint32_t Bits() { return static_cast<uint32_t>(rng_()); }

    // Small numbers, the sentinels and the extremes are the interesting ones.
    int32_t Int()
    {
        // A quarter of the draws are tiny, a quarter are an extreme, and the remaining two values
        // of Pick share the default branch, so half are arbitrary bits.
        switch (Pick(0, 3))
        {
        case 0:
            return Pick(-3, 3);
        case 1:
            return Chance() ? INT32_MIN : INT32_MAX;
        default:
            return static_cast<int32_t>(Bits());
        }
    }

    // Milliseconds as the reader takes them: 0 to INT32_MAX.
    uint32_t Time()
    {
        switch (Pick(0, 2))
        {
        case 0:
            return static_cast<uint32_t>(Pick(0, 3));
        case 1:
            return static_cast<uint32_t>(INT32_MAX);
        default:
            // Clearing the top bit keeps the value at or below INT32_MAX; anything larger would be
            // read back as the field's default.
            return Bits() & 0x7FFFFFFFu;
        }
    }

    // 0 or a rate from 0.001 to 160 with at most three decimals.
    double FrameRate() { return Chance() ? 0.0 : Pick(1, 160000) / 1000.0; }

    // Reals with at most six decimals: the fixed-point text holds them exactly.
    double Real()
    {
        switch (Pick(0, 2))
        {
        case 0:
            return 0.0;
        case 1:
            return Pick(-100000, 100000) / 1000.0;
        default:
            // Ranges from 0 to 4294.967295 in steps of one millionth.
            return static_cast<double>(Bits()) / 1e6;
        }
    }

    // Joins up to six pieces chosen to upset XML escaping. A literal "&amp;" must come back as
    // those five characters and not as an ampersand, and tabs and line ends must survive the
    // whitespace normalisation that XML applies to attributes. The UTF-8 pieces cover characters
    // of two, three and four bytes. A count of 0 gives the empty string.
    std::string Text()
    {
        // clang-format off
        static const char* const pieces[] = {
            "a", "Z", "0", " ", "&", "<", ">", "\"", "'", "&amp;", "://", "?", "=", "\\", "/",
            "\t", "\n", "\r", "\r\n", "\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x8E\xAC",
            "&#", "]]>", "<!--", "clip.mp4", "x://p?movieid=1&vstreamid=536870913"};
        // clang-format on
        std::string text;
        const int count = Pick(0, 6);
        for (int i = 0; i < count; ++i)
            text += pieces[Pick(0, static_cast<int>(std::size(pieces)) - 1)];
        return text;
    }

    std::string NonEmptyText()
    {
        const std::string text = Text();
        return text.empty() ? "effect" : text;
    }

    std::mt19937 rng_;
};

// Each seed goes through save, load and save again. Comparing descriptions checks that the values
// came back; comparing the two files checks that writing is stable. A failed ASSERT ends the whole
// test at that seed, while a failed EXPECT lets later seeds run.
TEST(ProjectRoundTrip, GeneratedTimelinesSurviveSaveAndLoad)
{
    test::TempDir dir;
    const std::string first = dir.File("first.crix");
    const std::string second = dir.File("second.crix");
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Load does not clear an earlier error, so one left over from before would be taken for a
        // failure of this round.
        test::ClearError();
        CCliprowTimeLine original(nullptr);
        TimelineGenerator(seed).Fill(&original);
        original.Save(first.c_str());
        ASSERT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();

        CCliprowTimeLine loaded(nullptr);
        loaded.Load(first.c_str());
        ASSERT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();
        EXPECT_EQ(test::Describe(original), test::Describe(loaded));

        loaded.Save(second.c_str());
        ASSERT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();
        EXPECT_EQ(test::ReadText(first), test::ReadText(second)) << "bytes differ";
    }
}

// A composite source plays a copy of the timeline: a stored field the copy dropped would show
// as a difference in what the copy saves.
TEST(ProjectRoundTrip, ThePlaybackCopySavesTheSameBytes)
{
    test::TempDir dir;
    const std::string original_path = dir.File("original.crix");
    const std::string copy_path = dir.File("copy.crix");
    for (uint32_t seed = 1; seed <= 100; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::ClearError();
        CCliprowTimeLine original(nullptr);
        TimelineGenerator(seed).Fill(&original);
        // Copied before either save, so both files are written from independent objects.
        CCliprowTimeLine copy(original);
        EXPECT_EQ(test::Describe(original), test::Describe(copy));

        original.Save(original_path.c_str());
        copy.Save(copy_path.c_str());
        ASSERT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();
        EXPECT_EQ(test::ReadText(original_path), test::ReadText(copy_path)) << "bytes differ";
    }
}

// The run-time fields are given values that differ from their defaults before saving, so any that
// reached the file and were read back would be noticed.
TEST(ProjectRoundTrip, LoadedRunTimeFieldsStartFromDefaults)
{
    test::TempDir dir;
    const std::string path = dir.File("p.crix");
    CCliprowTimeLine original(nullptr);
    auto item = std::make_unique<TimeLineItem>();
    item->source = "a.mp4";
    item->trim_end = 3000;
    item->has_audio = true;
    item->source_missing = true;
    item->replace_audio_missing = true;
    // A deliberately wrong value: with trim_start 0 and trim_end 3000 the loaded item must show
    // 3000, not 99.
    item->play_duration = 99;
    original.items.push_back(std::move(item));
    // False is the opposite of the default, so finding it after the load proves that it came from
    // the file.
    original.littlendian = false;
    test::ClearError();
    original.Save(path.c_str());

    CCliprowTimeLine loaded(nullptr);
    loaded.Load(path.c_str());
    ASSERT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();
    ASSERT_EQ(1u, loaded.items.size());
    EXPECT_FALSE(loaded.littlendian);
    EXPECT_FALSE(loaded.items[0]->has_audio);
    EXPECT_FALSE(loaded.items[0]->source_missing);
    EXPECT_FALSE(loaded.items[0]->replace_audio_missing);
    EXPECT_EQ(3000u, loaded.items[0]->play_duration) << "recomputed from the trims";
}

} // namespace
} // namespace Zentro
