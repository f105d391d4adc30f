// crix edit, feature and thumbs: a project built through the editing interface reads back as
// built, frame fingerprints are those of the generated pictures, and the contact sheet is a
// picture.
#include <sstream>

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
    CrixRun edit = RunCrix({"edit", project, "add", still, "--trim", "1000..2400", "--accurate"});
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
    Crix({"edit", project, "add", mov, "--trim", "500..1500", "--accurate"});
    Crix({"edit", project, "add", mp4, "--trim", "0..1000", "--crop", "8,0,8,0", "--pad", "0,8,0,8",
          "--fade", "200..300", "--volume", "0.5"});
    Crix({"edit", project, "insert", "0", mp4, "--trim", "0..400"});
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
    EXPECT_DOUBLE_EQ(2040.0, JsonNumber(json, "duration_ms"));
    EXPECT_EQ(std::string::npos, json.find("\"index\": 2")) << "the inserted item was removed";

    const size_t first = JsonItem(json, 0);
    // The listing counts the item's length as the movie does.
    EXPECT_EQ(1040.0, JsonNumber(json, "play_duration_ms", first));
    EXPECT_EQ(1040.0, JsonNumber(json, "timeline_start_ms", JsonItem(json, 1)));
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
    // Effects with their parameters and times, watermarks with their sources.
    EXPECT_NE(std::string::npos,
              json.find("\"effects\": [\n        {\n          \"name\": \"grayscale\",\n"
                        "          \"start_ms\": 0,\n          \"duration_ms\": -1,\n"
                        "          \"params\": {\n            \"a\": \"1\"\n",
                        second))
        << json;
    EXPECT_NE(
        std::string::npos,
        json.find("\"watermarks\": [\n        {\n          \"source\": \"" + png + "\"", second))
        << json;
    CrixRun text = RunCrix({"info", project});
    ASSERT_EQ(0, text.exit_code) << text.err;
    EXPECT_NE(std::string::npos, text.out.find("video    rawvideo 320x240, 25 fps (")) << text.out;
    EXPECT_NE(std::string::npos, text.out.find("     effect grayscale a=1 at 0 ms to the end\n"))
        << text.out;
    EXPECT_NE(std::string::npos, text.out.find("     watermark " + png + "\n")) << text.out;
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

namespace CrixTest
{
namespace
{

// A new project given a rate and channels delivers its audio in them, from a clip in other
// ones (mono 44.1 kHz here), because crix chooses a sample format and says so; one given
// explicitly is kept.
TEST(CrixEdit, NewProjectWithRateAndChannelsConvertsTheAudio)
{
    struct Case
    {
        std::vector<std::string> format;
        const char* saved;
        const char* frames; // every audio line of the listing has it
        bool note;
    };
    const Case cases[] = {
        {{"--samplerate", "48000", "--channels", "2"},
         "sampleformat=\"3\"",
         "ch=2 rate=48000 fmt=3",
         true},
        {{"--samplerate", "48000", "--channels", "2", "--sampleformat", "f32"},
         "sampleformat=\"9\"",
         "ch=2 rate=48000 fmt=9",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.saved);
        TempDir dir;
        const std::string project = dir.File("p.crix");
        std::vector<std::string> args = {"edit", project, "new"};
        args.insert(args.end(), c.format.begin(), c.format.end());
        CrixRun created = RunCrix(args);
        ASSERT_EQ(0, created.exit_code) << created.err;
        EXPECT_EQ(c.note, created.out.find("note: audio is converted to 48000 Hz, 2 channels") !=
                              std::string::npos)
            << created.out;
        EXPECT_NE(std::string::npos, ReadFile(project).find(c.saved)) << ReadFile(project);
        Crix({"edit", project, "add", Media(TestMedia::kTwoProgramsTs.file) + "?movieid=2"});
        CrixRun frames = RunCrix({"frames", project, "--max", "40"});
        ASSERT_EQ(0, frames.exit_code) << frames.err;
        size_t audio_lines = 0;
        std::istringstream lines(frames.out);
        for (std::string line; std::getline(lines, line);)
        {
            if (line.compare(0, 6, "audio ") != 0)
                continue;
            ++audio_lines;
            EXPECT_NE(std::string::npos, line.find(c.frames)) << line;
        }
        EXPECT_GT(audio_lines, 10u) << frames.out;
    }
}

} // namespace
} // namespace CrixTest

namespace CrixTest
{
namespace
{

// The luma of the first frame of a .y4m file at (x, y).
int LumaAt(const std::string& y4m, int width, int x, int y)
{
    const size_t frame = y4m.find("FRAME\n");
    EXPECT_NE(std::string::npos, frame);
    return static_cast<unsigned char>(y4m.at(frame + 6 + static_cast<size_t>(y * width + x)));
}

// --fit and --fill store pad or crop margins computed from the clip's size (320x240, 4:3)
// and the timeline's (640x360, 16:9): the project stays an ordinary one, and --fit plays as
// a pillarbox.
TEST(CrixEdit, FitAndFillComputeTheMargins)
{
    struct Case
    {
        const char* option;
        const char* saved;
        bool pillarbox;
    };
    const Case cases[] = {
        {"--fit",
         "crop_left=\"0\" crop_top=\"0\" crop_right=\"0\" crop_bottom=\"0\" pad_left=\"53\" "
         "pad_top=\"0\" pad_right=\"54\" pad_bottom=\"0\"",
         true},
        {"--fill",
         "crop_left=\"0\" crop_top=\"30\" crop_right=\"0\" crop_bottom=\"30\" pad_left=\"0\" "
         "pad_top=\"0\" pad_right=\"0\" pad_bottom=\"0\"",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option);
        TempDir dir;
        const std::string project = dir.File("p.crix");
        Crix({"edit", project, "new", "--size", "640x360", "--fps", "25"});
        Crix({"edit", project, "add", Media(TestMedia::kPcmPositionMov.file), c.option});
        EXPECT_NE(std::string::npos, ReadFile(project).find(c.saved)) << ReadFile(project);

        const std::string frame = dir.File("frame.y4m");
        Crix({"render", project, frame, "--to", "40"});
        const std::string y4m = ReadFile(frame);
        for (int x : {2, 40, 600, 637})
        {
            const int luma = LumaAt(y4m, 640, x, 180);
            EXPECT_EQ(c.pillarbox, luma <= 20) << "x " << x << ": " << luma;
        }
        EXPECT_GT(LumaAt(y4m, 640, 320, 180), 20);
    }
}

TEST(CrixEdit, FitAndFillRefusals)
{
    struct Case
    {
        std::vector<std::string> new_options;
        std::vector<std::string> add_options;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {{}, {"--fit"}, 1, "--fit/--fill need the timeline's size"},
        {{"--size", "640x360"}, {"--fit", "--pad", "1,1,1,1"}, 2, "exclude each other"},
        {{"--size", "640x360"}, {"--fit", "--fill"}, 2, "exclude each other"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        TempDir dir;
        const std::string project = dir.File("p.crix");
        std::vector<std::string> create = {"edit", project, "new"};
        create.insert(create.end(), c.new_options.begin(), c.new_options.end());
        Crix(create);
        std::vector<std::string> add = {"edit", project, "add",
                                        Media(TestMedia::kPcmPositionMov.file)};
        add.insert(add.end(), c.add_options.begin(), c.add_options.end());
        CrixRun run = RunCrix(add);
        EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    }
}

} // namespace
} // namespace CrixTest
