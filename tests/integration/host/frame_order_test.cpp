// The order of a source's waiting frames: a frame of a frame-threaded decoder counts from the
// packet it came out after without threads, and what was read after a packet still inside such
// a decoder waits for that packet's frame, for a reader of the decoder's kind or of any kind,
// never for a reader of another kind. A decoder that stops giving frames holds the others only
// with its last packets, and none once drained.
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "host/services/frame_order.h"
#include "zentro/records.h"

using HostServices::CFrameOrder;
using HostServices::QueuedFrame;
using Zentro::kStreamAudio;
using Zentro::kStreamVideo;

namespace
{

constexpr size_t kVideo = 0; // the decoders, by index
constexpr size_t kAudio = 1;
constexpr size_t kLimit = 8;

QueuedFrame Frame(uint32_t kind, uint64_t origin, int32_t time_ms)
{
    QueuedFrame frame;
    frame.kind = kind;
    frame.origin = origin;
    frame.time_ms = time_ms;
    return frame;
}

// The origin of a frame of the video decoder stamped with that decoding time.
uint64_t OriginOf(CFrameOrder& order, int64_t pkt_dts, uint64_t decoding)
{
    HostServices::FramePtr frame = Zentro::NewAVFrame();
    frame->pkt_dts = pkt_dts;
    return order.OriginOf(kVideo, frame.get(), decoding);
}

// The time of the frame taken, -1 when none is ready.
int32_t TakeTime(CFrameOrder& order, uint32_t wanted)
{
    QueuedFrame frame;
    return order.Take(wanted, order.HeldFrom(wanted), &frame) ? frame.time_ms : -1;
}

TEST(FrameOrder, FramesWaitForTheirOwnKindsPacketsInsideAFrameThreadedDecoder)
{
    CFrameOrder order({kStreamVideo, kStreamAudio});
    order.Sent(kVideo, 100, 1, kLimit);
    order.Sent(kVideo, 140, 2, kLimit);
    order.Enqueue(Frame(kStreamAudio, 3, 500)); // sound decoded at once
    order.Sent(kVideo, 180, 4, kLimit);
    // The picture of packet 1 comes out while packet 4 is decoded.
    ASSERT_EQ(OriginOf(order, 100, 4), 1u);
    order.Enqueue(Frame(kStreamVideo, 1, 0));

    EXPECT_EQ(order.HeldFrom(kStreamVideo), 2u);
    EXPECT_EQ(order.HeldFrom(0), 2u);
    EXPECT_EQ(order.HeldFrom(kStreamAudio), UINT64_MAX);
    EXPECT_EQ(order.Ready(kStreamVideo, order.HeldFrom(kStreamVideo)), 1u);
    EXPECT_EQ(order.Ready(kStreamAudio, order.HeldFrom(0)), 0u);
    EXPECT_EQ(order.Waiting(), 2u);

    EXPECT_EQ(TakeTime(order, 0), 0);  // the picture, read first
    EXPECT_EQ(TakeTime(order, 0), -1); // the sound waits for packet 2's picture
    EXPECT_EQ(TakeTime(order, kStreamAudio), 500);

    // Packet 2 gave nothing (damaged): the picture of packet 4 settles both.
    EXPECT_EQ(OriginOf(order, 180, 5), 4u);
    EXPECT_EQ(order.HeldFrom(0), UINT64_MAX);
    // A picture from the decoder's own delay counts from the packet being decoded.
    EXPECT_EQ(OriginOf(order, AV_NOPTS_VALUE, 6), 6u);
    EXPECT_EQ(OriginOf(order, 999, 7), 7u);
}

TEST(FrameOrder, WaitsInOriginOrderThoseOfOneOriginAsQueued)
{
    CFrameOrder order({kStreamVideo, kStreamAudio});
    order.Enqueue(Frame(kStreamVideo, 5, 50));
    order.Enqueue(Frame(kStreamAudio, 2, 20));
    order.Enqueue(Frame(kStreamAudio, 5, 51));
    order.Enqueue(Frame(kStreamVideo, 3, 30));
    for (const int32_t time : {20, 30, 50, 51})
        EXPECT_EQ(TakeTime(order, 0), time);
    EXPECT_EQ(TakeTime(order, 0), -1);
}

TEST(FrameOrder, ADecoderThatGivesNothingHoldsOnlyItsLastPacketsAndNoneDrained)
{
    CFrameOrder order({kStreamVideo, kStreamAudio});
    for (uint64_t index = 1; index <= 5; ++index)
        order.Sent(kVideo, static_cast<int64_t>(index) * 40, index, 3);
    EXPECT_EQ(order.HeldFrom(kStreamVideo), 3u);
    order.Drained(kVideo);
    EXPECT_EQ(order.HeldFrom(kStreamVideo), UINT64_MAX);

    order.Sent(kVideo, 400, 6, kLimit);
    order.Enqueue(Frame(kStreamVideo, 1, 0));
    order.Clear();
    EXPECT_EQ(order.HeldFrom(0), UINT64_MAX);
    EXPECT_EQ(order.Waiting(), 0u);
}

} // namespace
