// Positioning the container after a seek: the work stays within what the file holds, and the
// packets delivered first meet every stream's need.
#include <gtest/gtest.h>

#include "host/services/demux_reader.h"
#include "host/services/movie_catalog.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"

using HostServices::CDemuxReader;
using HostServices::CMovieCatalog;
using HostServices::MovieEntry;
using HostServices::PacketPtr;
using HostServices::SeekNeed;

namespace
{

// A reader of the clip's first video and first audio stream.
struct OpenedClip
{
    std::unique_ptr<CDemuxReader> reader;
    int32_t video = -1;
    int32_t audio = -1;
};

OpenedClip OpenReader(const TestMedia::ClipInfo& clip)
{
    HostServices::InputPtr input =
        HostServices::OpenInput(IntegrationSupport::MediaFile(clip.file));
    const CMovieCatalog catalog(input.get());
    const MovieEntry& movie = catalog.At(0);
    OpenedClip opened;
    opened.video = catalog.FirstStreamOfKind(movie, Zentro::kStreamVideo);
    opened.audio = catalog.FirstStreamOfKind(movie, Zentro::kStreamAudio);
    opened.reader = std::make_unique<CDemuxReader>(
        std::move(input), std::vector<int32_t>{opened.video, opened.audio}, movie.origin_us);
    return opened;
}

uint64_t CountPackets(CDemuxReader* reader)
{
    uint64_t count = 0;
    int error = 0;
    while (reader->Next(&error))
        ++count;
    EXPECT_EQ(error, 0);
    return count;
}

struct PositionCase
{
    const TestMedia::ClipInfo* clip;
    int64_t target_ms;
};

class DemuxPositionTest : public ::testing::TestWithParam<PositionCase>
{
};

TEST_P(DemuxPositionTest, SeekExaminesNoMorePacketsThanTheFileHolds)
{
    const TestMedia::ClipInfo& clip = *GetParam().clip;
    const int64_t target = GetParam().target_ms;
    const uint64_t in_file = CountPackets(OpenReader(clip).reader.get());
    ASSERT_GT(in_file, 0u);

    OpenedClip opened = OpenReader(clip);
    ASSERT_GE(opened.video, 0);
    ASSERT_GE(opened.audio, 0);
    CDemuxReader& reader = *opened.reader;
    const std::vector<SeekNeed> needs = {{opened.video, true, 0}, {opened.audio, false, 0}};
    ASSERT_NO_THROW(reader.SeekFor(target, needs));
    // Every attempt reads forward from a seek point only until its needs are met or missed,
    // so even all of them together look at fewer packets than the file has.
    EXPECT_LE(reader.PacketsExamined(), in_file);

    // The first packet of each stream lies early enough, video on a key frame.
    bool video_seen = false, audio_seen = false;
    int error = 0;
    while (!(video_seen && audio_seen))
    {
        PacketPtr packet = reader.Next(&error);
        ASSERT_TRUE(packet) << "the end came before both streams' first packets";
        const AVStream* st = reader.Input()->streams[packet->stream_index];
        const int64_t ticks = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == opened.video && !video_seen)
        {
            EXPECT_TRUE(packet->flags & AV_PKT_FLAG_KEY);
            EXPECT_LE(reader.TicksToMs(st, ticks), target);
            video_seen = true;
        }
        else if (packet->stream_index == opened.audio && !audio_seen)
        {
            EXPECT_LE(reader.TicksToMs(st, ticks), target);
            audio_seen = true;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LongAndShortGop, DemuxPositionTest,
                         ::testing::Values(PositionCase{&TestMedia::kLongGopMp4, 9800},
                                           PositionCase{&TestMedia::kLongGopMkv, 9800},
                                           PositionCase{&TestMedia::kLongGopMp4, 5000},
                                           PositionCase{&TestMedia::kShortGopMp4, 2900},
                                           PositionCase{&TestMedia::kShortGopMkv, 1500}));

} // namespace
