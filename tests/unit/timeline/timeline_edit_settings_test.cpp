// Editing the timeline's output settings.
#include <cmath>
#include <limits>

#include "unit/timeline/edit_fixture.h"

namespace cliprow_test
{
namespace
{

// Each refused value has to leave the stored mode alone, set the thread's error and return false.
// The rows take both edges of the 0..2 range, the nearest value outside each, and INT32_MIN.
TEST_F(EditTest, SetModeAcceptsOnlyTheThreeModes)
{
    struct Case
    {
        int32_t mode;
        bool accepted;
    };
    const Case cases[] = {{0, true},  {1, true},   {2, true},
                          {3, false}, {-1, false}, {INT32_MIN, false}};
    for (const Case& c : cases)
    {
        // Start every row from mode 1, so the refusal branch has a known value to compare with,
        // whatever the row before it stored.
        ASSERT_TRUE(edit->SetMode(1));
        EXPECT_EQ(edit->SetMode(c.mode), c.accepted) << c.mode;
        if (c.accepted)
        {
            EXPECT_EQ(edit->GetMode(), c.mode);
            EXPECT_TRUE(ThreadErrorIsSeed());
        }
        else
        {
            EXPECT_EQ(edit->GetMode(), 1) << "a refused mode changed the timeline";
            ExpectError(10021010, "Bad timeline mode");
        }
    }
}

TEST_F(EditTest, SetFrameRateAcceptsZeroTo160)
{
    struct Case
    {
        double fps;
        bool accepted;
    };
    // 0 is accepted, yet tiny positive rates are not: 0.0009 is refused and 0.001, a frame of 1000
    // seconds, is the slowest rate taken. NaN needs its own row because every ordered comparison
    // with it is false, so a test for "below 0 or above 160" alone would let it through.
    const Case cases[] = {
        {0.0, true},
        {160.0, true},
        {29.97, true},
        {160.5, false},
        {-1.0, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {-0.001, false},
        {std::numeric_limits<double>::infinity(), false},
        // So slow that a frame would outlast every time the player counts in.
        {1e-300, false},
        {0.0009, false},
        {0.001, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(edit->SetFrameRate(12.5));
        EXPECT_EQ(edit->SetFrameRate(c.fps), c.accepted) << c.fps;
        // Starts at a value that no row expects to read back, so an output left unwritten can't
        // pass for a stored rate.
        double fps = -1.0;
        ASSERT_TRUE(edit->GetVideoFormat(nullptr, nullptr, nullptr, &fps));
        if (c.accepted)
        {
            // Exact equality is intended: the rate is kept as a double, so even 29.97 must come
            // back unrounded.
            EXPECT_EQ(fps, c.fps);
            EXPECT_TRUE(ThreadErrorIsSeed());
        }
        else
        {
            EXPECT_EQ(fps, 12.5) << "a refused rate changed the timeline";
            ExpectError(10021010, "Bad frame rate");
        }
    }
}

TEST_F(EditTest, VideoFormatRoundTripsAndSkipsNullOutputs)
{
    ASSERT_TRUE(edit->SetVideoFormat(1920, 1080, 35));
    ASSERT_TRUE(edit->SetFrameRate(25.0));
    int32_t width = -1, height = -1, pix_fmt = 0;
    double fps = 0.0;
    EXPECT_TRUE(edit->GetVideoFormat(&width, &height, &pix_fmt, &fps));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(pix_fmt, 35);
    EXPECT_EQ(fps, 25.0);

    // Only the frame-rate pointer: only the frame rate is written.
    width = height = pix_fmt = -77;
    // Cleared so that the 25.0 left by the previous read can't satisfy the next check.
    fps = 0.0;
    EXPECT_TRUE(edit->GetVideoFormat(nullptr, nullptr, nullptr, &fps));
    EXPECT_EQ(fps, 25.0);
    EXPECT_TRUE(edit->GetVideoFormat(nullptr, nullptr, nullptr, nullptr));

    // 16-bit fields widen with zeros on the way out.
    ASSERT_TRUE(edit->SetVideoFormat(65535, 0, -1));
    EXPECT_TRUE(edit->GetVideoFormat(&width, &height, &pix_fmt, nullptr));
    // Sign extension of the 16-bit value would give -1 here instead of 65535. The pixel format
    // below does keep its sign, so -1 comes back as -1.
    EXPECT_EQ(width, 65535);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(pix_fmt, -1);
    EXPECT_TRUE(ThreadErrorIsSeed()) << "unguarded operations touched the error object";
}

TEST_F(EditTest, AudioFormatRoundTripsKeepsLow16BitsAndSkipsNullOutputs)
{
    // The host passes 32-bit numbers; the 16-bit fields keep their low bits (96000 -> 30464).
    const uint32_t rate_from_host = 96000;
    // The cast drops everything above bit 15: 96000 - 65536 = 30464, the rate read back below.
    ASSERT_TRUE(edit->SetAudioFormat(static_cast<uint16_t>(rate_from_host), 6, 0, 9));
    int32_t rate = 0, channels = 0, format = 0;
    uint8_t little = 7;
    EXPECT_TRUE(edit->GetAudioFormat(&rate, &channels, &little, &format));
    EXPECT_EQ(rate, 30464);
    EXPECT_EQ(channels, 6);
    EXPECT_EQ(little, 0);
    EXPECT_EQ(format, 9);

    ASSERT_TRUE(edit->SetAudioFormat(44100, 2, 5, 3)); // any non-zero flag is little-endian
    rate = channels = format = -5;
    little = 7;
    EXPECT_TRUE(edit->GetAudioFormat(nullptr, nullptr, &little, nullptr));
    // The flag is normalised, not stored as given: 5 went in and 1 comes out.
    EXPECT_EQ(little, 1);
    EXPECT_EQ(rate, -5);
    EXPECT_TRUE(edit->GetAudioFormat(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(EditTest, SetReplaceAudioCopiesTextsAndNullEmptiesThem)
{
    std::string source = "music.mp3";
    edit->SetReplaceAudio(source.c_str(), "mp3importer", 1);
    source[0] = 'X'; // the timeline keeps its own copy
    EXPECT_EQ(timeline.replace_audio_source, "music.mp3");
    EXPECT_EQ(timeline.replace_audio_importer, "mp3importer");
    EXPECT_TRUE(timeline.replace_audio_loop);

    // Null is a valid argument that means "no text". It has to be handled before a std::string is
    // built, since constructing one from a null pointer is undefined.
    edit->SetReplaceAudio(nullptr, nullptr, 0);
    EXPECT_TRUE(timeline.replace_audio_source.empty());
    EXPECT_TRUE(timeline.replace_audio_importer.empty());
    EXPECT_FALSE(timeline.replace_audio_loop);
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(EditTest, ItemCallbackIsStoredReplacedAndSurvivesClear)
{
    // Made-up addresses with no object behind them. They can only be compared, so neither the
    // setter nor Clear may call through the callback.
    auto* first = reinterpret_cast<Zentro::IItemCallback*>(uintptr_t{0x10});
    auto* second = reinterpret_cast<Zentro::IItemCallback*>(uintptr_t{0x20});
    edit->SetItemCallback(first);
    EXPECT_EQ(timeline.item_callback, first);
    edit->SetItemCallback(second);
    timeline.Clear();
    EXPECT_EQ(timeline.item_callback, second);
    edit->SetItemCallback(nullptr);
    EXPECT_EQ(timeline.item_callback, nullptr);
}

} // namespace
} // namespace cliprow_test
