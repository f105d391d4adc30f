// The range rule of crix render and crix frames: a range [from, to) holds the frame-grid slots
// that start in it and exactly its samples, and the whole timeline is [0, duration). Parts cut
// anywhere, inside a slot too, thus join into the whole render frame for frame and sample for
// sample, and the sound of a part starts at its first sample wherever it is cut.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_listing.h"
#include "crix_process.h"
#include "join_project.h"
#include "media_readback.h"

extern "C"
{
#include <libavutil/md5.h>
}

namespace CrixTest
{
namespace
{

// Renders [from, to) of project into path (to 0: to the end; from 0 and to 0: the whole).
void Render(const std::string& project, const std::string& path, uint32_t from, uint32_t to)
{
    std::vector<std::string> args = {"render", project, path, "-y"};
    if (from > 0)
        args.insert(args.end(), {"--from", std::to_string(from)});
    if (to > 0)
        args.insert(args.end(), {"--to", std::to_string(to)});
    CrixRun run = RunCrix(args);
    ASSERT_EQ(0, run.exit_code) << run.err;
}

// Renders the parts between the cuts and decodes each.
std::vector<DecodedTracks> RenderParts(const TempDir& dir, const std::string& project,
                                       const std::vector<uint32_t>& cuts)
{
    std::vector<DecodedTracks> parts;
    for (size_t i = 0; i <= cuts.size(); ++i)
    {
        const std::string path = dir.File("part" + std::to_string(i) + ".nut");
        Render(project, path, i == 0 ? 0 : cuts[i - 1], i < cuts.size() ? cuts[i] : 0);
        parts.push_back(DecodeTracks(path));
    }
    return parts;
}

std::string CutsText(const std::vector<uint32_t>& cuts)
{
    std::string text;
    for (uint32_t cut : cuts)
        text += (text.empty() ? "" : ", ") + std::to_string(cut);
    return "cuts at " + text + " ms";
}

// Slots of a 30000/1001 grid and 48 kHz samples of [from, to).
int64_t Slots2997(int64_t from, int64_t to)
{
    auto first_at_or_after = [](int64_t ms) { return (ms * 30000 + 1000999) / 1001000; };
    return first_at_or_after(to) - first_at_or_after(from);
}

TEST(CrixRange, PartsCutAnywhereJoinIntoTheWholeRender)
{
    TempDir dir;
    JoinProject project;
    ASSERT_NO_FATAL_FAILURE(project = MakeJoinProject(dir));
    ASSERT_GT(project.duration_ms, 6000u);
    const std::string whole_path = dir.File("whole.nut");
    ASSERT_NO_FATAL_FAILURE(Render(project.path, whole_path, 0, 0));
    const DecodedTracks whole = DecodeTracks(whole_path);
    ASSERT_TRUE(whole.opened) << whole.error;
    // The whole timeline is [0, duration): the last slot starts before the end and is kept.
    EXPECT_EQ(Slots2997(0, project.duration_ms), static_cast<int64_t>(whole.pictures.size()));
    EXPECT_EQ(int64_t{48} * project.duration_ms, whole.SampleCount());

    // Cuts on slot starts (1001 ms is slot 30), on item boundaries (1503, 3443, 4943), then at
    // random points, nearly all inside slots. CLIPROW_JOIN_SEED and CLIPROW_JOIN_RUNS choose
    // other random cuts for a longer run.
    std::vector<std::vector<uint32_t>> cut_sets = {{1001, 3003, 5005}, {1503, 3443, 4943}};
    const char* seed_text = std::getenv("CLIPROW_JOIN_SEED");
    const char* runs_text = std::getenv("CLIPROW_JOIN_RUNS");
    const uint32_t seed = seed_text ? static_cast<uint32_t>(std::atoi(seed_text)) : 1;
    const int runs = runs_text ? std::atoi(runs_text) : 3;
    for (int run = 0; run < runs; ++run)
        cut_sets.push_back(RandomCuts(seed + run, project.duration_ms, 3));
    for (const std::vector<uint32_t>& cuts : cut_sets)
    {
        SCOPED_TRACE(CutsText(cuts));
        std::vector<DecodedTracks> parts;
        ASSERT_NO_FATAL_FAILURE(parts = RenderParts(dir, project.path, cuts));
        for (size_t i = 0; i < parts.size(); ++i)
        {
            const uint32_t from = i == 0 ? 0 : cuts[i - 1];
            const uint32_t to = i < cuts.size() ? cuts[i] : project.duration_ms;
            EXPECT_EQ(Slots2997(from, to), static_cast<int64_t>(parts[i].pictures.size()))
                << "part " << i;
            EXPECT_EQ(int64_t{48} * (to - from), parts[i].SampleCount()) << "part " << i;
        }
        ExpectSameTracks(whole, Concatenate(parts));
    }
}

// The position track of pcm_position.mov carries every sample's own index: left = index &
// 0x7FFF, right = (index >> 15) & 0x7FFF.
void ExpectPositions(const DecodedTracks& tracks, int64_t first_position, int64_t count)
{
    ASSERT_EQ(4, tracks.sample_bytes); // 16-bit stereo
    ASSERT_EQ(count, tracks.SampleCount());
    for (int64_t i = 0; i < count; ++i)
    {
        const uint8_t* sample = tracks.samples.data() + i * 4;
        const int left = static_cast<int16_t>(sample[0] | sample[1] << 8);
        const int right = static_cast<int16_t>(sample[2] | sample[3] << 8);
        const int64_t position = first_position + i;
        if (left != (position & 0x7FFF) || right != ((position >> 15) & 0x7FFF))
        {
            ADD_FAILURE() << "sample " << i << " carries position " << (left | right << 15)
                          << ", expected " << position;
            return;
        }
    }
}

TEST(CrixRange, SoundOfAPartStartsAtItsFirstSampleWhereverItIsCut)
{
    TempDir dir;
    const std::string project = dir.File("p.crix");
    WriteFile(project, "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" "
                       "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">"
                       "<item source=\"" +
                           Media("pcm_position.mov") + "\"/></timeline></crix>\n");
    struct Case
    {
        uint32_t from;
        uint32_t to;
    };
    // Inside a slot, far past the first audio frame the seek lands on; on a slot; a
    // millisecond after one; near the end.
    const Case cases[] = {{3037, 3500}, {1000, 1400}, {21, 300}, {2999, 3999}, {3990, 4000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        const std::string path = dir.File("part.nut");
        ASSERT_NO_FATAL_FAILURE(Render(project, path, c.from, c.to));
        const DecodedTracks part = DecodeTracks(path);
        ASSERT_TRUE(part.opened) << part.error;
        ExpectPositions(part, int64_t{48} * c.from, int64_t{48} * (c.to - c.from));
        // Slots 0, 40 ms apart, starting in the range.
        EXPECT_EQ((c.to + 39) / 40 - (c.from + 39) / 40, part.pictures.size());
    }
}

struct SlotCase
{
    const char* fps;
    int32_t trim_end; // of the one item, so the timeline lasts that long
    int32_t from;     // -1: the whole render
    int32_t to;
    size_t frames;
    int64_t samples; // at 48 kHz
};

void PrintTo(const SlotCase& c, std::ostream* os)
{
    *os << c.fps << " fps, " << c.from << ".." << c.to;
}

class CrixRangeSlots : public ::testing::TestWithParam<SlotCase>
{
};

TEST_P(CrixRangeSlots, RenderAndListingHoldTheSlotsStartingInTheRange)
{
    const SlotCase& c = GetParam();
    TempDir dir;
    const std::string project = dir.File("p.crix");
    WriteFile(project, "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"" +
                           std::string(c.fps) +
                           "\" pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" "
                           "sampleformat=\"3\"><item source=\"" +
                           Media("pcm_position.mov") + "\" trim_end=\"" +
                           std::to_string(c.trim_end) + "\"/></timeline></crix>\n");
    const std::string path = dir.File("range.nut");
    ASSERT_NO_FATAL_FAILURE(Render(project, path, c.from < 0 ? 0 : c.from, c.from < 0 ? 0 : c.to));
    const DecodedTracks rendered = DecodeTracks(path);
    ASSERT_TRUE(rendered.opened) << rendered.error;
    EXPECT_EQ(c.frames, rendered.pictures.size());
    EXPECT_EQ(c.samples, rendered.SampleCount());

    // crix frames lists the same range: its pictures slot by slot are the rendered ones, and its
    // audio frames hold the rendered samples in order.
    std::vector<std::string> args = {"frames", project};
    if (c.from >= 0)
        args.insert(args.end(), {"--from", std::to_string(c.from), "--to", std::to_string(c.to)});
    CrixRun run = RunCrix(args);
    ASSERT_EQ(0, run.exit_code) << run.err;
    std::vector<std::string> pictures;
    int64_t sample = 0;
    for (const ListedFrame& frame : ParseListing(run.out))
    {
        if (frame.video)
        {
            pictures.insert(pictures.end(), frame.repeat, frame.md5);
            continue;
        }
        ASSERT_LE((sample + frame.samples) * 4, static_cast<int64_t>(rendered.samples.size()));
        uint8_t digest[16];
        av_md5_sum(digest, rendered.samples.data() + sample * 4,
                   static_cast<int>(frame.samples) * 4);
        char hex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_EQ(hex, frame.md5) << "audio frame at " << frame.time << " ms";
        sample += frame.samples;
    }
    EXPECT_EQ(rendered.pictures, pictures);
    EXPECT_EQ(rendered.SampleCount(), sample);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrixRangeSlots,
    ::testing::Values(
        // The whole of 3852 ms: 97 slots start before the end, the last at 3840 ms; at 29.97
        // fps 116, the last at 3836.8 ms.
        SlotCase{"25", 3852, -1, 0, 97, 184896}, SlotCase{"29.97", 3852, -1, 0, 116, 184896},
        SlotCase{"25", 4000, 1020, 2000, 24, 47040},    // slots 26..49
        SlotCase{"25", 4000, 3037, 4000, 24, 46224},    // slots 76..99
        SlotCase{"25", 4000, 0, 1000, 25, 48000},       //
        SlotCase{"29.97", 4000, 1000, 2500, 45, 72000}, // slots 30..74
        SlotCase{"29.97", 4000, 1001, 2002, 30, 48048}, // from exactly on slot 30
        SlotCase{"30", 4000, 100, 2900, 84, 134400},    // slots 3..86
        SlotCase{"50", 4000, 3037, 3999, 48, 46176}),   // slots 152..199
    [](const ::testing::TestParamInfo<SlotCase>& info)
    { return "case" + std::to_string(info.index); });

} // namespace
} // namespace CrixTest
