// Quiet means quiet: crix's own warnings and notes follow the log level as the host's lines
// and FFmpeg's do (--log-level, -v, KELTO_LOG_LEVEL); quiet leaves only the closing error
// line of a failure. At the default level a JPEG prints no "deprecated pixel format" lines:
// swscale gets YUVJ pictures as YUV marked full range.
#include <gtest/gtest.h>

#include "crix_case.h"

namespace CrixTest
{
namespace
{

struct QuietCase
{
    const char* name;
    const char* environment; // KELTO_LOG_LEVEL, or null
    CommandCase command;
    bool err_empty; // nothing at all on standard error
    std::vector<std::string> not_out = {};
};

void PrintTo(const QuietCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrixQuietTest : public ::testing::TestWithParam<QuietCase>
{
};

TEST_P(CrixQuietTest, ShowsWhatTheLevelAsksFor)
{
    const QuietCase& c = GetParam();
    TempDir dir;
    RunOptions options;
    if (c.environment)
        options.environment.push_back(std::string("KELTO_LOG_LEVEL=") + c.environment);
    const CrixRun run = RunCase(c.command, dir, options);
    if (c.err_empty)
    {
        EXPECT_EQ("", run.err);
    }
    for (const std::string& text : c.not_out)
        EXPECT_EQ(std::string::npos, run.out.find(text)) << text << "\n" << run.out;
}

const std::vector<std::string> kUnknownEffect = {"edit", "@P@", "effect", "0", "sepia"};
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}
// A still JPEG as a clip and as a watermark, both through swscale.
const std::vector<std::vector<std::string>> kJpeg = {
    {"edit", "@P@", "add", "media:still.jpg", "--trim", "0..400"},
    {"edit", "@P@", "watermark", "0", "media:still.jpg", "--width", "64", "--height", "48"},
};

INSTANTIATE_TEST_SUITE_P(
    Levels, CrixQuietTest,
    ::testing::Values(
        QuietCase{"EditWarnsByDefault",
                  nullptr,
                  {"", {}, kUnknownEffect, 0, {}, {"warning: unknown effect 'sepia'"}},
                  false},
        QuietCase{
            "EditQuietOption", nullptr, {"", {}, With(kUnknownEffect, {"-v", "quiet"})}, true},
        QuietCase{"EditQuietLongOption",
                  nullptr,
                  {"", {}, With(kUnknownEffect, {"--log-level", "quiet"})},
                  true},
        QuietCase{"EditQuietEnvironment", "quiet", {"", {}, kUnknownEffect}, true},
        QuietCase{"EditErrorsOnly",
                  nullptr,
                  {"", {}, With(kUnknownEffect, {"-v", "error"}), 0, {}, {}, {"warning"}},
                  false},
        QuietCase{
            "EditNoteQuiet",
            "quiet",
            {"", {}, {"edit", "out:n.crix", "new", "--samplerate", "48000", "--channels", "1"}},
            true,
            {"note:"}},
        QuietCase{"RenderLeftOutQuiet",
                  nullptr,
                  {"", {}, {"render", "fixture:left_out.crix", "out:o.mkv", "-v", "quiet"}},
                  true},
        QuietCase{"RenderLeftOutQuietEnvironment",
                  "quiet",
                  {"", {}, {"render", "fixture:left_out.crix", "out:o.mkv"}},
                  true},
        // Only the result of a failure stays.
        QuietCase{"RenderStrictQuiet",
                  "0",
                  {"",
                   {},
                   {"render", "fixture:left_out.crix", "out:o.mkv", "--strict"},
                   1,
                   {},
                   {"error 10031001: can not read"},
                   {"warning", "NOTICE"}},
                  false},
        QuietCase{
            "JpegRenderWithoutDeprecatedFormat",
            nullptr,
            {"", kJpeg, {"render", "@P@", "out:o.mkv"}, 0, {}, {}, {"deprecated pixel format"}},
            false},
        QuietCase{"JpegThumbsWithoutDeprecatedFormat",
                  nullptr,
                  {"",
                   kJpeg,
                   {"thumbs", "@P@", "-o", "out:s.jpg"},
                   0,
                   {},
                   {},
                   {"deprecated pixel format"}},
                  false},
        // FFmpeg's own lines go through the level: its debug lines show at debug only.
        QuietCase{"FFmpegDebugAtDebug",
                  nullptr,
                  {"", {}, {"render", "@P@", "out:o.mkv", "-v", "debug"}, 0, {}, {"DEBUG ffmpeg:"}},
                  false},
        QuietCase{"FFmpegQuietByDefault",
                  nullptr,
                  {"", {}, {"render", "@P@", "out:o.mkv"}, 0, {}, {}, {"ffmpeg:"}},
                  false}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace CrixTest
