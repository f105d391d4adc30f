/*
 * Builds the project that the join tests render and compares what was decoded from the renders.
 * MakeJoinProject drives crix through Edit, one command after another, and then asks crix for the
 * duration, from which RandomCuts can draw places to split a render. Two comparisons serve
 * different needs: ExpectSameTracks wants identical pictures, for which Concatenate can supply one
 * side, and ExpectSameFramesTimesAndSamples accepts changed pixels but no change in times, frame
 * numbers or sound.
 */
#include "join_project.h"

#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "crix_listing.h"
#include "crix_process.h"

namespace CrixTest
{

namespace
{

// Returns nothing because ASSERT_EQ needs a void function. A failure ends only this call, so
// callers go on to their next edit unless they check.
void Edit(const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"edit"};
    command.insert(command.end(), args.begin(), args.end());
    CrixRun run = RunCrix(command);
    ASSERT_EQ(0, run.exit_code) << run.err;
}

} // namespace

JoinProject MakeJoinProject(const TempDir& dir)
{
    const std::vector<std::string> format = {
        "--mode", "0",          "--size", "320x240",        "--fps", "29.97",     "--samplerate",
        "48000",  "--channels", "2",      "--sampleformat", "s16",   "--pix-fmt", "0"};
    JoinProject project;
    project.path = dir.File("join.crix");
    const std::string nested = dir.File("nested.crix");
    std::vector<std::string> create = {nested, "new"};
    create.insert(create.end(), format.begin(), format.end());
    Edit(create);
    Edit({nested, "add", Media("rate_2997.mov"), "--trim", "300..2100"});

    // Only the file name changes, so the outer project gets exactly the format of the nested one.
    create[0] = project.path;
    Edit(create);
    // Starts between two pictures and ends inside a slot.
    Edit({project.path, "add", Media("pcm_position.mov"), "--trim", "27..1530"});
    Edit({project.path, "add", Media("long_gop.mp4"), "--trim", "2000..3900", "--accurate"});
    // Items count from 0, so this is the long_gop.mp4 item added just before.
    Edit({project.path, "effect", "1", "blur", "--param", "radius=2"});
    Edit({project.path, "add", Media("video_only.mp4"), "--trim", "0..1500", "--replace-audio",
          Media("audio_only.m4a"), "--replace-audio-trim", "500..2000"});
    Edit({project.path, "add", nested});

    CrixRun info = RunCrix({"info", project.path, "--json"});
    // EXPECT and not ASSERT, since a function that returns a value can't use ASSERT.
    EXPECT_EQ(0, info.exit_code) << info.err;
    project.duration_ms = static_cast<uint32_t>(JsonNumber(info.out, "duration_ms"));
    return project;
}

// Both ends of the distribution are included, so cuts lie in 1..duration_ms - 1. duration_ms must
// be at least 2 and count at most duration_ms - 1: 10 ms offers 9 different cuts, and asking for
// more would never end.
std::vector<uint32_t> RandomCuts(uint32_t seed, uint32_t duration_ms, size_t count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> at(1, duration_ms - 1);
    std::set<uint32_t> cuts;
    while (cuts.size() < count)
        cuts.insert(at(random));
    return {cuts.begin(), cuts.end()};
}

// Times and frame numbers are not carried over, so the result suits ExpectSameTracks but not
// ExpectSameFramesTimesAndSamples.
DecodedTracks Concatenate(const std::vector<DecodedTracks>& parts)
{
    DecodedTracks joined;
    joined.opened = true;
    for (const DecodedTracks& part : parts)
    {
        joined.pictures.insert(joined.pictures.end(), part.pictures.begin(), part.pictures.end());
        joined.samples.insert(joined.samples.end(), part.samples.begin(), part.samples.end());
        if (part.sample_bytes)
            joined.sample_bytes = part.sample_bytes;
    }
    return joined;
}

void ExpectSameTracks(const DecodedTracks& expected, const DecodedTracks& actual)
{
    ASSERT_TRUE(expected.opened) << expected.error;
    ASSERT_TRUE(actual.opened) << actual.error;
    EXPECT_EQ(expected.pictures.size(), actual.pictures.size()) << "pictures";
    const size_t pictures = std::min(expected.pictures.size(), actual.pictures.size());
    for (size_t i = 0; i < pictures; ++i)
        if (expected.pictures[i] != actual.pictures[i])
        {
            ADD_FAILURE() << "picture " << i << " of " << expected.pictures.size() << " differs";
            break;
        }
    ASSERT_EQ(expected.sample_bytes, actual.sample_bytes);
    EXPECT_EQ(expected.SampleCount(), actual.SampleCount()) << "samples";
    const auto difference = std::mismatch(expected.samples.begin(), expected.samples.end(),
                                          actual.samples.begin(), actual.samples.end());
    // If one side is just a shorter copy of the other, only the count above reports it.
    if (difference.first != expected.samples.end() && difference.second != actual.samples.end())
        ADD_FAILURE() << "sample "
                      << (difference.first - expected.samples.begin()) / expected.sample_bytes
                      << " of " << expected.SampleCount() << " differs";
}

void ExpectSameFramesTimesAndSamples(const DecodedTracks& whole, const DecodedTracks& joined)
{
    ASSERT_TRUE(whole.opened) << whole.error;
    ASSERT_TRUE(joined.opened) << joined.error;
    EXPECT_EQ(whole.picture_pts, joined.picture_pts);
    EXPECT_EQ(whole.picture_numbers, joined.picture_numbers);
    size_t numbered = 0;
    for (int32_t number : joined.picture_numbers)
        numbered += number >= 0 ? 1 : 0;
    // Two lists without any readable number would also be equal. Negative means none was read; of
    // 100 pictures at least 51 need one, and an empty list fails.
    EXPECT_GT(numbered, joined.picture_numbers.size() / 2) << "too few pictures carry a number";
    EXPECT_EQ(whole.SampleCount(), joined.SampleCount());
    EXPECT_TRUE(whole.samples == joined.samples) << "the joined sound is not the whole render's";
}

} // namespace CrixTest
