// crix edit, feature and thumbs: a project built through the editing interface reads back as
// built, frame fingerprints are those of the generated pictures, and the contact sheet is a
// picture.
#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_listing.h"
#include "crix_process.h"
#include "media_readback.h"
#include "tests/media/test_media.h"

namespace CrixTest
{
namespace
{

void Crix(const std::vector<std::string>& args)
{
    CrixRun run = RunCrix(args);
    ASSERT_EQ(0, run.exit_code) << run.err;
}

int64_t FeatureAt(const std::string& media, int at)
{
    CrixRun run = RunCrix({"feature", media, "--at", std::to_string(at)});
    EXPECT_EQ(0, run.exit_code) << run.err;
    return std::atoll(run.out.c_str());
}

TEST(CrixFeature, IsTheFingerprintOfTheFirstFrameAfterSeeking)
{
    const TestMedia::ClipInfo& clip = TestMedia::kPcmPositionMov;
    const std::string media = Media(clip.file);
    // The host's source delivers the first frame at or after the seek position first; frame n
    // starts at n × 40 ms.
    for (int at : {0, 39, 40, 500, 1999, 3960})
    {
        const uint32_t frame = TestMedia::FirstFrameAtOrAfter(clip, at);
        const uint32_t expected =
            static_cast<uint32_t>(TestMedia::ExpectedFingerprint(frame, clip.programs[0].height));
        EXPECT_EQ(static_cast<int32_t>(expected), FeatureAt(media, at)) << "at " << at;
    }
}

// A fingerprint that other frames of the search window share is measured all the same, with a
// warning that says how far the ambiguity reaches.
TEST(CrixFeature, WarnsWhenTheFingerprintIsNotUnique)
{
    const std::string still = Media(TestMedia::kStillLeadInMkv.file);
    // At 500 ms the still lead-in (frames at 0..1560 ms) shows frame 0's picture; the search
    // window reaches 1500 ms.
    CrixRun ambiguous = RunCrix({"feature", still, "--at", "500"});
    ASSERT_EQ(0, ambiguous.exit_code) << ambiguous.err;
    EXPECT_NE(std::string::npos,
              ambiguous.err.find("warning: fingerprint " +
                                 std::to_string(std::atoll(ambiguous.out.c_str())) +
                                 " at 500 ms is not unique: 37 other frames from 0 to 1480 ms"))
        << ambiguous.err;
    CrixRun unique = RunCrix({"feature", still, "--at", "2000"});
    ASSERT_EQ(0, unique.exit_code) << unique.err;
    EXPECT_EQ(std::string::npos, unique.err.find("warning")) << unique.err;

    TempDir dir;
    const std::string project = dir.File("lead_in.crix");
    Crix({"edit", project, "new", "--mode", "0", "--size", "320x240", "--fps", "25"});
    CrixRun edit = RunCrix({"edit", project, "add", still, "--trim", "1000:2400", "--accurate"});
    ASSERT_EQ(0, edit.exit_code) << edit.err;
    EXPECT_NE(std::string::npos, edit.err.find("at 1000 ms is not unique: 39 other frames"))
        << edit.err;
}

TEST(CrixEdit, BuiltProjectReadsBackAsBuilt)
{
    TempDir dir;
    const std::string project = dir.File("built.crix");
    const std::string mov = Media(TestMedia::kPcmPositionMov.file);
    const std::string mp4 = Media(TestMedia::kShortGopMp4.file);
    const std::string srt = Media(TestMedia::kSubtitlesSrt);
    const std::string png = Media(TestMedia::kStillPng);

    Crix({"edit", project, "new", "--mode", "0", "--size", "320x240", "--fps", "25"});
    Crix({"edit", project, "add", mov, "--trim", "500:1500", "--accurate"});
    Crix({"edit", project, "add", mp4, "--trim", "0:1000", "--crop", "8,0,8,0", "--pad", "0,8,0,8",
          "--fade", "200:300", "--volume", "0.5"});
    Crix({"edit", project, "insert", "0", mp4, "--trim", "0:400"});
    Crix({"edit", project, "effect", "2", "grayscale", "--param", "a=1", "--param", "a=2"});
    Crix({"edit", project, "watermark", "2", png, "--x", "10", "--y", "-10", "--width", "64",
          "--height", "48"});
    Crix({"edit", project, "watermark-effect", "2", "0", "fadein", "--duration", "500"});
    Crix({"edit", project, "change", "2", "--subtitles", srt});
    Crix({"edit", project, "remove", "0"});

    CrixRun info = RunCrix({"info", project, "--json"});
    ASSERT_EQ(0, info.exit_code) << info.err;
    const std::string& json = info.out;
    // The frame-accurate item ends with its end frame, 40 ms long at 25 fps.
    EXPECT_DOUBLE_EQ(2.04, JsonNumber(json, "duration"));
    EXPECT_EQ(std::string::npos, json.find("\"index\": 2")) << "the inserted item was removed";

    const size_t first = JsonItem(json, 0);
    // The listing counts the item's length as the movie does.
    EXPECT_EQ(1040.0, JsonNumber(json, "play_duration", first));
    EXPECT_EQ(1040.0, JsonNumber(json, "timeline_start", JsonItem(json, 1)));
    EXPECT_EQ(500.0, JsonNumber(json, "trim_start", first));
    EXPECT_EQ(1500.0, JsonNumber(json, "trim_end", first));
    const TestMedia::ClipInfo& clip = TestMedia::kPcmPositionMov;
    const uint32_t rows = clip.programs[0].height;
    const auto feature_at = [&](int ms)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(
            TestMedia::ExpectedFingerprint(TestMedia::FirstFrameAtOrAfter(clip, ms), rows)));
    };
    EXPECT_EQ(feature_at(500), JsonNumber(json, "trim_start_feture", first));
    EXPECT_EQ(feature_at(1500), JsonNumber(json, "trim_end_feture", first));

    const size_t second = JsonItem(json, 1);
    EXPECT_EQ(0.0, JsonNumber(json, "trim_start_feture", second));
    EXPECT_EQ(200.0, JsonNumber(json, "fade_in", second));
    EXPECT_EQ(300.0, JsonNumber(json, "fade_out", second));
    EXPECT_DOUBLE_EQ(0.5, JsonNumber(json, "volume", second));
    EXPECT_EQ(1.0, JsonNumber(json, "effects", second));
    EXPECT_EQ(1.0, JsonNumber(json, "watermarks", second));
    EXPECT_NE(std::string::npos, json.find("\"subtitles\": \"" + srt + "\"", second));

    // What only the file shows: the first parameter value of a name wins, the watermark keeps
    // its signed position and its effect.
    const std::string file = ReadFile(project);
    EXPECT_NE(std::string::npos, file.find("name=\"a\" value=\"1\"")) << file;
    EXPECT_EQ(std::string::npos, file.find("value=\"2\"")) << file;
    EXPECT_NE(std::string::npos, file.find("y=\"-10\"")) << file;
    EXPECT_NE(std::string::npos, file.find("crop_left=\"8\" crop_top=\"0\" crop_right=\"8\""))
        << file;
    EXPECT_NE(std::string::npos, file.find("name=\"fadein\"")) << file;

    // The built project plays both items at the movie's size, the second cropped and padded to
    // 304 x 256 and then scaled to it (the timeline keeps each clip's pixel format, not its
    // size), for its full 1000 ms.
    CrixRun frames = RunCrix({"frames", project});
    ASSERT_EQ(0, frames.exit_code) << frames.err;
    uint32_t movie_size = 0;
    uint32_t pictures = 0;
    for (size_t at = frames.out.find("\nvideo "); at != std::string::npos;
         at = frames.out.find("\nvideo ", at + 1))
    {
        ++pictures;
        const size_t end = frames.out.find('\n', at + 1);
        if (frames.out.substr(at, end - at).find(" size=320x240 ") != std::string::npos)
            ++movie_size;
    }
    EXPECT_EQ(pictures, 51u) << frames.out; // 2.04 s at 25 fps
    EXPECT_EQ(movie_size, pictures) << frames.out;
}

TEST(CrixThumbs, ContactSheetIsAPictureWithARowPerItem)
{
    TempDir dir;
    const std::string project = Fixture(dir, "mixed.crix");
    const std::string sheet = dir.File("sheet.png");
    CrixRun run = RunCrix({"thumbs", project, "-o", sheet, "--count", "4", "--width", "80"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    ReadBack picture = ReadMedia(sheet);
    ASSERT_TRUE(picture.opened) << picture.error;
    EXPECT_EQ("png", picture.video_codec);
    EXPECT_GE(picture.width, 4 * 80);
    EXPECT_GE(picture.height, 3 * 60); // three items, thumbnails 80x60
    EXPECT_EQ(1, picture.video_frames);
}

} // namespace
} // namespace CrixTest
