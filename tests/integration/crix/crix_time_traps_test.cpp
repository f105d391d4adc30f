// Times that are easy to get wrong: a bare number is milliseconds, so --trim 1..3 keeps 2 ms;
// a trim past the media's end plays nothing. crix edit warns about both (--strict refuses),
// render about a range shorter than a frame. --transparent takes BEGIN..END like the ranges
// (and BEGIN:END still). --ext names what the pass-through source needs.
#include <gtest/gtest.h>

#include "crix_case.h"

namespace CrixTest
{
namespace
{

// The class holds no state of its own; all that differs between the tests is the CommandCase
// handed in as the parameter. A new trap is therefore a new row in the table below, not a new test
// body. Cases can run alone or in any order, since no row uses what another one wrote.
class CrixTimeTrapTest : public ::testing::TestWithParam<CommandCase>
{
};

// Runs once for each row of the table. The exit status in a row tells the three outcomes apart: 0
// when crix does the work, with or without a warning, 1 when it understands the command but
// refuses it, and 2 when a value can't be read as an argument at all, such as the percent range
// 0..150. The same trim of 1..3 thus appears twice, with 0 as it is and with 1 under --strict.
TEST_P(CrixTimeTrapTest, WarnedOrRefused)
{
    // Made inside the body, so each case starts with a directory of its own and edits made by one
    // row can't leak into the next. It has to outlive RunCase, which gets it by reference or copy
    // for the files of the case.
    TempDir dir;
    RunCase(GetParam(), dir);
}

// The macro has to expand to a string literal, because the path is built by joining adjacent
// literals. Some rows expect figures that belong to this very clip: 25 fps gives the 40 ms frame
// in the messages, and its end lies before 90 s but not before 2 s. Replacing the clip means
// checking those rows again.
const char kPcm[] = CLIPROW_TEST_MEDIA_DIR "/pcm_position.mov";

// The rows work in pairs around a limit. At 25 fps a frame lasts 1000 / 25 = 40 ms: 1..3 keeps 2
// ms and is warned about, while 1000..1040 keeps exactly 40 ms and must stay silent even with
// --strict. 1:30 and 90s are both 90000 ms, past the clip's end. Long messages are matched in
// pieces, which leaves out the directory and the clip's length. Where a row forbids "warning" or
// "item 0", it guards against a message that appears too often. Row names become part of the test
// names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrixTimeTrapTest,
    ::testing::Values(
        CommandCase{"TrimOfMilliseconds",
                    {},
                    {"edit", "@P@", "change", "0", "--trim", "1..3"},
                    0,
                    {},
                    {"warning: --trim 1..3 keeps 2 ms, less than one frame (40 ms at 25 fps); a "
                     "bare number is milliseconds (1s..3s or 0:01..0:03 are seconds) (stored all "
                     "the same)"},
                    {},
                    {"trim_start=\"1\" trim_start_feture=\"0\" trim_end=\"3\""}},
        CommandCase{"TrimOfMillisecondsStrict",
                    {},
                    {"edit", "@P@", "change", "0", "--trim", "1..3", "--strict"},
                    1,
                    {},
                    {"error 10021010: --trim 1..3 keeps 2 ms, less than one frame"}},
        CommandCase{"TrimOfAFrame",
                    {},
                    {"edit", "@P@", "change", "0", "--trim", "1000..1040", "--strict"},
                    0,
                    {},
                    {},
                    {"warning"}},
        // Without a timeline rate, one frame of the clip's own (pcm_position.mov: 25 fps).
        CommandCase{"TrimOfMillisecondsWithoutTimelineRate",
                    {{"edit", "out:n.crix", "new"}},
                    {"edit", "out:n.crix", "add", kPcm, "--trim", "1..3"},
                    0,
                    {},
                    {"keeps 2 ms, less than one frame (40 ms at 25 fps)"}},
        CommandCase{"TrimPastTheEnd",
                    {},
                    {"edit", "@P@", "change", "0", "--trim", "1:30..1:31"},
                    0,
                    {},
                    {"warning: --trim 1:30..1:31 starts at 90000 ms, past the end of ",
                     "pcm_position.mov (", " ms): the item plays nothing (stored all the same)"}},
        CommandCase{"TrimPastTheEndStrict",
                    {},
                    {"edit", "@P@", "add", kPcm, "--trim", "90s..end", "--strict"},
                    1,
                    {},
                    {"error 10021010: --trim 90s..end starts at 90000 ms, past the end of "}},
        CommandCase{"TrimWithinTheMedia",
                    {},
                    {"edit", "@P@", "add", kPcm, "--trim", "1s..2s", "--strict"},
                    0,
                    {},
                    {},
                    {"warning"}},
        CommandCase{"RenderRangeOfMilliseconds",
                    {},
                    {"render", "@P@", "out:o.mkv", "--from", "1", "--to", "3"},
                    0,
                    {},
                    {"warning: the range 1..3 ms is shorter than one frame (40 ms at 25 fps); a "
                     "bare number is milliseconds"}},
        CommandCase{
            "TransparentAsRange",
            {},
            {"edit", "@P@", "watermark", "0", "", "--text", "hi", "--transparent", "10..90"},
            0,
            {},
            {},
            {},
            {"watermark_transparent_begin=\"10\" watermark_transparent_end=\"90\""}},
        CommandCase{"TransparentOldForm",
                    {},
                    {"edit", "@P@", "watermark", "0", "", "--text", "hi", "--transparent", "20:80"},
                    0,
                    {},
                    {},
                    {},
                    {"watermark_transparent_begin=\"20\" watermark_transparent_end=\"80\""}},
        CommandCase{
            "TransparentOutOfRange",
            {},
            {"edit", "@P@", "watermark", "0", "", "--text", "hi", "--transparent", "0..150"},
            2,
            {},
            {"--transparent: '0..150' is not BEGIN..END in percent"}},
        CommandCase{"PassThroughWithoutStreams",
                    {},
                    {"render", "@P@", "out:o.mkv", "--ext"},
                    1,
                    {},
                    {"error 10021008: the pass-through source (--ext) plays only the streams an "
                     "item's source names",
                     "item 0 (" CLIPROW_TEST_MEDIA_DIR
                     "/pcm_position.mov) names no streams; as " CLIPROW_TEST_MEDIA_DIR
                     "/pcm_position.mov?vstreamid=0&astreamid=1 it plays the streams the host "
                     "chooses",
                     "item 1 (" CLIPROW_TEST_MEDIA_DIR "/long_gop.mkv) names no streams"},
                    {"End of timeline"}},
        CommandCase{"PassThroughFramesWithoutStreams",
                    {},
                    {"frames", "@P@", "--ext"},
                    1,
                    {},
                    {"item 0 (" CLIPROW_TEST_MEDIA_DIR "/pcm_position.mov) names no streams"}},
        // Only the third item names no streams: the play would fail when it reaches it.
        CommandCase{"PassThroughWithOneItemWithoutStreams",
                    {{"edit", "fixture:ext_clips.crix", "add", "media:short_gop.mp4"}},
                    {"render", "fixture:ext_clips.crix", "out:o.mkv", "--ext"},
                    1,
                    {},
                    {"the pass-through source (--ext) plays only the streams an item's source "
                     "names (?vstreamid=ID&astreamid=ID; crix probe FILE lists the ids): item 2 (",
                     "short_gop.mp4) names no streams; as ",
                     "short_gop.mp4?vstreamid=0&astreamid=1 it plays the streams the host "
                     "chooses"},
                    {"item 0", "item 1", "Bad Params"}},
        CommandCase{"PassThroughWithStreams",
                    {},
                    {"render", "fixture:ext_clips.crix", "out:o.mkv", "--ext"},
                    0,
                    {"wrote "},
                    {},
                    {"warning"}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return CaseName(info.param); });

} // namespace
} // namespace CrixTest
