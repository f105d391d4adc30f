// Effects checked against the host: an item's effects against its video effects, a
// watermark's against its watermark effects, every --param against the effect's own rules
// (names, kinds, ranges, the lavfi gate). crix edit warns (--strict refuses), crix info lists
// what is left out, render warns, and render --strict fails. A watermark effect's times count
// from when the watermark appears, as help and README say.
#include <map>

#include <gtest/gtest.h>

#include "crix_case.h"
#include "crix_listing.h"

namespace CrixTest
{
namespace
{

// Runs crix commands as table rows and compares fingerprints of rendered frames, to show how
// effects that do not suit their target, or carry bad parameters, are reported. The class adds
// nothing to its base: it gives TEST_P a suite name and makes each row reachable through
// GetParam(), so all that differs between cases is in the table. The last test stands apart from
// the table, because the timing of a watermark effect shows only in the pictures, not in messages.
class CrixEffectCheckTest : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(CrixEffectCheckTest, WarnedRefusedOrListed)
{
    // Each row gets a directory of its own, so a project edited by one case can't change the
    // outcome of another. It is declared before the call because it has to outlive every command
    // the row runs.
    TempDir dir;
    // The row's checks are made inside this call. A fatal assertion in a helper returns only from
    // the helper, so a statement added after this one would still run when the row has failed.
    RunCase(GetParam(), dir);
}

// Setup command for rows that need a watermark to work on. It puts one on item 0, which becomes
// watermark 0 there, and that is why those rows address their effect with "0", "0". A row that
// leaves this out starts without that watermark.
const std::vector<std::string> kWithWatermark = {
    "edit", "@P@", "watermark", "0", "copy:still.png", "--width", "32", "--height", "32"};
// Ending of the warning given when an edit without --strict keeps a value it has complained about.
// The command still exits with 0, so this text is what tells a stored but faulty effect from one
// that was refused.
const char kStored[] = "(stored all the same)";

// A row reads in order: case name, setup commands, command under test, exit code, then the
// expected texts: output, warnings or errors, what must not appear, and what the project file must
// hold. Trailing lists may be left out. Several rows differ mainly in --strict: grayscale on a
// watermark exits with 0 and a warning without it, and with 1 and error 10031004 with it. The case
// name becomes part of the test's name through the lambda at the end, so it must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Edits, CrixEffectCheckTest,
    ::testing::Values(
        CommandCase{
            "WatermarkFadeIn",
            {kWithWatermark},
            {"edit", "@P@", "watermark-effect", "0", "0", "fadein", "--param", "duration=500"},
            0,
            {"item 0 watermark 0: effect 0 fadein"},
            {},
            {"warning"},
            {"name=\"fadein\"", "name=\"duration\" value=\"500\""}},
        CommandCase{"ClipEffectOnAWatermark",
                    {kWithWatermark},
                    {"edit", "@P@", "watermark-effect", "0", "0", "grayscale"},
                    0,
                    {},
                    {"warning: unknown watermark effect 'grayscale'; watermark effects: fadein, "
                     "fadeout (stored all the same)"}},
        CommandCase{"ClipEffectOnAWatermarkStrict",
                    {kWithWatermark},
                    {"edit", "@P@", "watermark-effect", "0", "0", "grayscale", "--strict"},
                    1,
                    {},
                    {"error 10031004: unknown watermark effect 'grayscale'"}},
        CommandCase{"WatermarkEffectOnAClip",
                    {},
                    {"edit", "@P@", "effect", "0", "fadein", "--strict"},
                    1,
                    {},
                    {"error 10031004: unknown effect 'fadein'; effects: fadefromblack"}},
        CommandCase{
            "WatermarkFadeLengthNotPositive",
            {kWithWatermark},
            {"edit", "@P@", "watermark-effect", "0", "0", "fadeout", "--param", "duration=0"},
            0,
            {},
            {"warning: effect fadeout --param duration=0: duration takes a whole number "
             "of ms above 0, not \"0\" (stored all the same)"}},
        CommandCase{"WatermarkEffectUnknownParameter",
                    {kWithWatermark},
                    {"edit", "@P@", "watermark-effect", "0", "0", "fadein", "--param", "radius=3",
                     "--strict"},
                    1,
                    {},
                    {"a watermark effect has no parameter \"radius\" (it takes duration)"}},
        CommandCase{"BlurRadiusOutOfRange",
                    {},
                    {"edit", "@P@", "effect", "0", "blur", "--param", "radius=500"},
                    0,
                    {},
                    {"warning: effect blur --param radius=500: radius takes an integer from 0 to "
                     "100, not \"500\" (stored all the same)"},
                    {},
                    {"name=\"radius\" value=\"500\""}},
        CommandCase{"BlurRadiusNotANumberStrict",
                    {},
                    {"edit", "@P@", "effect", "0", "blur", "--param", "radius=abc", "--strict"},
                    1,
                    {},
                    {"error 10031004: effect blur --param radius=abc: radius takes an integer"}},
        CommandCase{
            "MisspeltParameter",
            {},
            {"edit", "@P@", "effect", "0", "blur", "--param", "radiu=5"},
            0,
            {},
            {"blur has no parameter \"radiu\" (it takes radius, start and duration)", kStored}},
        CommandCase{"ParameterOfAnEffectWithoutAny",
                    {},
                    {"edit", "@P@", "effect", "0", "grayscale", "--param", "amount=1"},
                    0,
                    {},
                    {"grayscale has no parameter \"amount\" (it takes start and duration)"}},
        CommandCase{"BrightnessOutOfRange",
                    {},
                    {"edit", "@P@", "effect", "0", "brightness", "--param", "value=1.5"},
                    0,
                    {},
                    {"value takes a number from -1.0 to 1.0, not \"1.5\""}},
        CommandCase{
            "LavfiGraphTheGateRefuses",
            {},
            {"edit", "@P@", "effect", "0", "lavfi", "--param", "graph=scale=100:100", "--strict"},
            1,
            {},
            {"error 10031004: effect lavfi --param graph=scale=100:100: lavfi graph "
             "\"scale=100:100\" refused: filter \"scale\" is not allowed"}},
        CommandCase{"LavfiGraphTheGatePasses",
                    {},
                    {"edit", "@P@", "effect", "0", "lavfi", "--param", "graph=hflip", "--strict"},
                    0,
                    {"item 0: effect 0 lavfi"},
                    {},
                    {"warning"}},
        // As the plug-in hands parameters on, the first of a name counts.
        CommandCase{"FirstOfANameCounts",
                    {},
                    {"edit", "@P@", "effect", "0", "blur", "--param", "radius=4", "--param",
                     "radius=500", "--strict"},
                    0,
                    {},
                    {},
                    {"warning"}},
        CommandCase{
            "TitleTakesItsPath",
            {},
            {"edit", "@P@", "effect", "1", "title", "--param", "titlePath=t.png", "--strict"},
            0,
            {},
            {},
            {"warning"}},
        CommandCase{"WatermarkEffectHelp",
                    {},
                    {"edit", "p.crix", "watermark-effect", "--help"},
                    0,
                    {"Watermark effects of this host: fadein, fadeout",
                     "--start TIME            start, from when the watermark appears",
                     "to the watermark's end"}},
        CommandCase{"EffectHelp",
                    {},
                    {"edit", "p.crix", "effect", "--help"},
                    0,
                    {"--start TIME            start, from the clip's start",
                     "length (default -1: to the clip's end)"}},
        CommandCase{"EffectsListsWatermarkEffects",
                    {},
                    {"effects"},
                    0,
                    {"watermark effects (times from when the watermark appears):",
                     "fadein          duration", "fadeout         duration"}},
        CommandCase{
            "EffectNames", {}, {"effects", "--names", "--watermark"}, 0, {"fadein\nfadeout\n"}},
        CommandCase{"InfoListsWhatIsLeftOut",
                    {},
                    {"info", "fixture:bad_params.crix"},
                    0,
                    {"left out: error 10031004: effect blur --param radius=500: radius takes an "
                     "integer from 0 to 100",
                     "left out: error 10031004: effect blur --param radiu=5: blur has no "
                     "parameter \"radiu\"",
                     "left out: error 10031004: effect lavfi --param graph=scale=100:100: lavfi "
                     "graph \"scale=100:100\" refused",
                     "left out: error 10031004: watermark 0: unknown watermark effect "
                     "'grayscale'",
                     "left out: error 10031004: watermark 0: effect fadein --param duration=-5",
                     "       effect fadeout duration=100 at 200 ms to the watermark's end"}},
        CommandCase{"InfoJsonListsWhatIsLeftOut",
                    {},
                    {"info", "fixture:bad_params.crix", "--json"},
                    0,
                    {"\"left_out\": [", "\"error_code\": 10031004",
                     "\"error_message\": \"effect blur --param radius=500: ",
                     "\"error_message\": \"watermark 0: unknown watermark effect 'grayscale'",
                     "\"name\": \"fadeout\",\n              \"start_ms\": 200"}},
        CommandCase{"RenderWarns",
                    {},
                    {"render", "fixture:bad_params.crix", "out:o.mkv"},
                    0,
                    {"wrote "},
                    {"warning: item 0 (", "effect blur --param radius=500: radius takes an "
                                          "integer from 0 to 100, not \"500\"; it is left out"},
                    {"brightness"}},
        CommandCase{"RenderStrictFails",
                    {},
                    {"render", "fixture:bad_params.crix", "out:o.mkv", "--strict"},
                    1,
                    {},
                    {"error 10031004: effect blur --param radius=500: radius takes an integer "
                     "from 0 to 100, not \"500\" (item 0 ("}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return CaseName(info.param); });

// The video frames' MD5s by time.
std::map<double, std::string> VideoByTime(const std::string& listing)
{
    // Keyed by time so that two listings can be compared frame by frame without relying on their
    // line order. If two video frames had the same time the later one would replace the earlier,
    // and the size of the map would come out smaller than the number of frames.
    std::map<double, std::string> frames;
    // Audio entries are skipped, since their times could coincide with those of pictures and
    // overwrite their MD5s.
    for (const ListedFrame& frame : ParseListing(listing))
        if (frame.video)
            frames[frame.time] = frame.md5;
    return frames;
}

// A watermark shown from 400 ms with a fadeout at 200 ms of its own time, 1 ms long: it is
// drawn from 400 ms to 600 ms of the clip and hidden after, as the times count from its
// appearance (counted from the clip's start it would never show).
TEST(CrixWatermarkEffect, TimesCountFromTheWatermarksAppearance)
{
    TempDir dir;
    const std::string project = dir.File("w.crix");
    // The trim of 1000 ms at 25 fps gives 25 frames, at 0, 40, ... 960 ms. The expected count and
    // the time limits below follow from these numbers, so change them together.
    const std::vector<std::vector<std::string>> steps = {
        {"edit", project, "new", "--size", "320x240", "--fps", "25", "--pix-fmt", "0"},
        {"edit", project, "add", Media("pcm_position.mov"), "--trim", "0..1000"},
    };
    // The order matters, as the clip can only be added to a project that exists. The assertion
    // ends the test at the first step that fails.
    for (const auto& step : steps)
        ASSERT_EQ(0, RunCrix(step).exit_code);
    // The reference pictures have to be listed before the watermark is added, because the edits
    // below change this same project file.
    const CrixRun plain = RunCrix({"frames", project});
    // The start of 400 ms is counted in the clip's time and falls exactly on a frame, the
    // eleventh. The two zeros in the next command name this item and this watermark.
    ASSERT_EQ(0, RunCrix({"edit", project, "watermark", "0", Media("still.png"), "--width", "32",
                          "--height", "32", "--start", "400"})
                     .exit_code);
    // The start of 200 is added to the watermark's 400, so the fade begins at 600 ms of the clip.
    // Its length of 1 ms ends it at 601, well before the next frame at 640, so no half-faded
    // picture blurs the result. With --strict an effect the host doesn't accept fails here instead
    // of being stored with a warning.
    ASSERT_EQ(0, RunCrix({"edit", project, "watermark-effect", "0", "0", "fadeout", "--start",
                          "200", "--param", "duration=1", "--strict"})
                     .exit_code);
    // Same command and same project as the first listing, so a changed MD5 can come only from the
    // watermark and its effect.
    const CrixRun faded = RunCrix({"frames", project});
    ASSERT_EQ(0, faded.exit_code) << faded.err;
    const std::map<double, std::string> without = VideoByTime(plain.out);
    const std::map<double, std::string> with = VideoByTime(faded.out);
    // Stops the test if frames are missing; with an empty map the loop below would check nothing
    // and pass.
    ASSERT_EQ(25u, with.size());
    for (const auto& frame : with)
    {
        // Both limits are included. The frame at 600 ms is where the fade starts and still shows
        // the watermark in full. Six frames are therefore expected to differ, 400 to 600 ms, while
        // the ten before and the nine from 640 ms on must match.
        const bool shown = frame.first >= 400 && frame.first <= 600;
        // One comparison checks both directions: a watermark missing while it should show, and one
        // still drawn when it should be hidden. The lookup needs exactly the same time in both
        // listings; at() throws if there is none, which fails the test rather than comparing with
        // an empty string.
        EXPECT_EQ(shown, frame.second != without.at(frame.first)) << "frame at " << frame.first;
    }
}

} // namespace
} // namespace CrixTest
