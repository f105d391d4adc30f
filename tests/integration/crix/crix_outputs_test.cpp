// The outputs people ask ffmpeg for, and crix thumbs' sheet under render's rules. Every
// render reads back with FFmpeg: audio containers hold the sound only (no cover art made of
// the pictures), pictures hold one frame or, under a numbered name, every frame, GIF gets a
// palette format, JPEG full-range YUV; codec names pick FFmpeg's encoders; -vn and -an leave
// a kind out; --preset, --vbitrate and --pix-fmt reach the encoder or are refused with the
// reason.
#include <filesystem>

#include <gtest/gtest.h>

#include "crix_case.h"
#include "media_readback.h"

namespace CrixTest
{
namespace
{

// two_clips.crix: 1600 ms at 25 fps, 48 kHz stereo.
constexpr int64_t kFrames = 40;
constexpr int64_t kSamples = 76800;

struct OutputCase
{
    const char* name;
    std::vector<std::string> options; // after "crix render PROJECT OUTPUT"
    const char* output;
    const char* video_codec; // null: no video in the file
    const char* audio_codec; // null: no audio in the file
    int64_t frames;          // decoded video frames
    const char* pixel_format = nullptr;
    int channels = 2;
    std::vector<std::string> setup = {}; // an edit of the project first (after "crix edit P")
};

void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrixOutputTest : public ::testing::TestWithParam<OutputCase>
{
};

TEST_P(CrixOutputTest, ReadsBackAsAsked)
{
    const OutputCase& c = GetParam();
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    if (!c.setup.empty())
    {
        std::vector<std::string> edit = {"edit", project};
        edit.insert(edit.end(), c.setup.begin(), c.setup.end());
        ASSERT_EQ(0, RunCrix(edit).exit_code);
    }
    std::vector<std::string> args = {"render", project, dir.File(c.output)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CrixRun run = RunCrix(args);
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("warning")) << run.err;
    // A numbered name is a sequence: its first file is read, the others counted.
    const bool sequence = std::string(c.output).find('%') != std::string::npos;
    const std::string first = sequence ? dir.File("o001.png") : dir.File(c.output);
    const ReadBack file = ReadMedia(first);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_EQ(c.video_codec != nullptr, file.has_video);
    EXPECT_EQ(c.audio_codec != nullptr, file.has_audio);
    if (c.video_codec)
    {
        EXPECT_EQ(c.video_codec, file.video_codec);
        EXPECT_EQ(320, file.width);
        EXPECT_EQ(sequence ? 1 : c.frames, file.video_frames);
        if (c.pixel_format)
        {
            EXPECT_EQ(c.pixel_format, file.pixel_format);
        }
    }
    if (c.audio_codec)
    {
        EXPECT_EQ(c.audio_codec, file.audio_codec);
        EXPECT_EQ(c.channels, file.channels);
        // Lossy codecs pad their last frame.
        EXPECT_NEAR(kSamples, file.audio_samples, 1152) << file.audio_samples;
    }
    if (sequence)
    {
        char name[32];
        for (int64_t n = 1; n <= c.frames; ++n)
        {
            std::snprintf(name, sizeof(name), "o%03d.png", static_cast<int>(n));
            EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
        }
        std::snprintf(name, sizeof(name), "o%03d.png", static_cast<int>(c.frames + 1));
        EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
    }
    // Nothing but the output and the project is left in the directory.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files += entry.path().filename().string()[0] == '.' ? 100 : 1;
    EXPECT_EQ(sequence ? static_cast<size_t>(c.frames) + 1 : 2u, files);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CrixOutputTest,
    ::testing::Values(
        OutputCase{"Mp3HoldsTheSoundOnly", {}, "o.mp3", nullptr, "mp3", 0},
        OutputCase{"Mp3OfSixChannelsIsStereo",
                   {},
                   "o.mp3",
                   nullptr,
                   "mp3",
                   0,
                   nullptr,
                   2,
                   {"set", "--channels", "6"}},
        OutputCase{"OpusHoldsTheSoundOnly", {}, "o.opus", nullptr, "opus", 0},
        OutputCase{"Gif", {}, "o.gif", "gif", nullptr, kFrames},
        OutputCase{"PngIsOnePicture", {}, "o.png", "png", nullptr, 1, "rgb24"},
        OutputCase{"JpegIsOnePictureInFullRange", {}, "o.jpg", "mjpeg", nullptr, 1, "yuvj420p"},
        OutputCase{"NumberedPngsAreEveryFrame", {}, "o%03d.png", "png", nullptr, kFrames},
        OutputCase{"CodecNamesPickEncoders",
                   {"--vcodec", "h264", "--acodec", "mp3"},
                   "o.mkv",
                   "h264",
                   "mp3",
                   kFrames},
        OutputCase{"NoVideo", {"-vn"}, "o.mkv", nullptr, "aac", 0},
        OutputCase{"NoAudio", {"-an"}, "o.mp4", "h264", nullptr, kFrames},
        OutputCase{"PixelFormatPresetAndBitRate",
                   {"--pix-fmt", "yuv444p", "--preset", "ultrafast", "--vbitrate", "300k"},
                   "o.mp4",
                   "h264",
                   "aac",
                   kFrames,
                   "yuv444p"},
        OutputCase{"TenBitVideo",
                   {"--pix-fmt", "yuv420p10le"},
                   "o.mkv",
                   "h264",
                   "aac",
                   kFrames,
                   "yuv420p10le"}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

class CrixOutputRefusalTest : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(CrixOutputRefusalTest, RefusedWithTheReason)
{
    TempDir dir;
    RunCase(GetParam(), dir);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CrixOutputRefusalTest,
    ::testing::Values(
        CommandCase{"BothKindsLeftOut",
                    {},
                    {"render", "@P@", "out:o.mkv", "-vn", "-an"},
                    2,
                    {},
                    {"-vn and -an leave nothing to write"}},
        CommandCase{"AnAudioCodecForVideo",
                    {},
                    {"render", "@P@", "out:o.mkv", "--vcodec", "mp3"},
                    1,
                    {},
                    {"error 10031004: --vcodec: libmp3lame encodes audio, not video"}},
        CommandCase{"ACodecWithoutEncoder",
                    {},
                    {"render", "@P@", "out:o.mkv", "--acodec", "cook"},
                    1,
                    {},
                    {"--acodec: FFmpeg has no encoder for the codec 'cook'"}},
        CommandCase{"APixelFormatTheEncoderDoesNotTake",
                    {},
                    {"render", "@P@", "out:o.mp4", "--pix-fmt", "rgb24"},
                    1,
                    {},
                    {"error 10031004: libx264 does not take the pixel format rgb24; it takes "
                     "yuv420p"}},
        CommandCase{"NoSuchPixelFormat",
                    {},
                    {"render", "@P@", "out:o.mp4", "--pix-fmt", "yuv999"},
                    2,
                    {},
                    {"--pix-fmt: FFmpeg has no pixel format 'yuv999'"}},
        CommandCase{"NoSuchPreset",
                    {},
                    {"render", "@P@", "out:o.mp4", "--preset", "slowest"},
                    1,
                    {},
                    {"error 10031004: --preset: libx264 does not open with preset 'slowest'"}},
        CommandCase{"AnEncoderWithoutPresets",
                    {},
                    {"render", "@P@", "out:o.mkv", "--vcodec", "mpeg4", "--preset", "fast"},
                    1,
                    {},
                    {"error 10031004: --preset: mpeg4 has no presets"}},
        CommandCase{"VideoOptionsForSound",
                    {},
                    {"render", "@P@", "out:o.mp3", "--pix-fmt", "yuv420p"},
                    2,
                    {},
                    {"--pix-fmt: ", "o.mp3 holds no video"}},
        CommandCase{"BadVideoBitRate",
                    {},
                    {"render", "@P@", "out:o.mp4", "--vbitrate", "fast"},
                    2,
                    {},
                    {"--vbitrate: 'fast' is not a number"}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return CaseName(info.param); });

// crix thumbs -o follows render's rules: the format follows the extension, an existing file is
// replaced only with -y (never with -n), an input of the project never.
TEST(CrixThumbs, SheetFollowsTheOutputRules)
{
    struct Case
    {
        const char* name;
        const char* output; // in the test's directory; "still.png" is the watermark picture
        bool exists;        // a file is there before
        std::vector<std::string> options;
        int exit_code;
        const char* message;  // in standard error
        std::string contents; // how the file starts afterwards ("old" when left as it was)
    };
    const std::string png = "\x89PNG";
    const std::string jpeg = "\xFF\xD8\xFF";
    const Case cases[] = {
        {"Png", "sheet.png", false, {}, 0, "", png},
        {"Jpeg", "sheet.jpg", false, {}, 0, "", jpeg},
        {"JpegLongName", "SHEET.JPEG", false, {}, 0, "", jpeg},
        {"OtherFormat",
         "sheet.gif",
         false,
         {},
         2,
         "a contact sheet is written as .png or .jpg",
         ""},
        {"ExistingKept",
         "sheet.png",
         true,
         {},
         1,
         "sheet.png already exists; not overwriting (-y or --overwrite replaces it)",
         "old"},
        {"ExistingNever", "sheet.png", true, {"-n"}, 1, "already exists; not overwriting", "old"},
        {"ExistingReplaced", "sheet.jpg", true, {"-y"}, 0, "", jpeg},
        {"InputNever",
         "still.png",
         true,
         {"-y"},
         1,
         "still.png is an input of the project (item 0 (",
         png},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string project = Fixture(dir, "two_clips.crix");
        const std::string picture = ExpandArgs(dir, {"copy:still.png"})[0];
        ASSERT_EQ(0, RunCrix({"edit", project, "watermark", "0", picture}).exit_code);
        const std::string output = dir.File(c.output);
        if (c.exists && std::string(c.output) != "still.png")
            WriteFile(output, "old");
        const std::string before = ReadFile(output);
        std::vector<std::string> args = {"thumbs", project, "-o", output, "--count", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CrixRun run = RunCrix(args);
        EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        const std::string after = ReadFile(output);
        if (c.exit_code != 0 && c.exists)
        {
            EXPECT_EQ(before, after) << "a refused sheet changed the file";
        }
        EXPECT_EQ(0u, after.find(c.contents)) << "the file starts with the wrong bytes";
        // No temporary file is left beside the sheet.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
    }
}

} // namespace
} // namespace CrixTest
