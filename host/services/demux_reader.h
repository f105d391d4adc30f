// CDemuxReader: reads the packets of a source's chosen streams and positions the container for
// frame-exact seeking. Packets of other streams are discarded by the demuxer.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "host/services/av_pointers.h"

namespace HostServices
{

// What a stream needs to reproduce the frames from a seek target on.
struct SeekNeed
{
    int32_t stream = -1;
    bool key_frame = false; // decoding must start at a key frame at or before the target
    int64_t lead_ms = 0;    // the first packet must start this long before the target
};

class CDemuxReader
{
public:
    // streams: the container indices to read; origin_us: time 0 of the movie.
    CDemuxReader(InputPtr input, const std::vector<int32_t>& streams, int64_t origin_us);

    AVFormatContext* Input() const { return input_.get(); }
    bool Seekable() const;
    // The movie origin in a stream's time base.
    int64_t OriginTicks(const AVStream* stream) const;
    // Milliseconds from the origin of a timestamp of that stream (truncated).
    int64_t TicksToMs(const AVStream* stream, int64_t ticks) const;

    // How many packets positioning (SeekFor) has examined since the reader was made: what
    // seeking costs, for measurements and tests.
    uint64_t PacketsExamined() const { return packets_examined_; }

    // The next packet; null at the end. *error receives 0, or the FFmpeg error that ended the
    // reading early (damaged file).
    PacketPtr Next(int* error);

    // Positions the container so that from the next packet on every need is met for target_ms:
    // the container is sought further back until the first key frame of each video stream and
    // the first packet of each audio stream lie early enough, and finally to the start, whatever
    // the container's index holds (where a seek lands after the key frame before the target, it
    // goes back further). A container nothing was read from yet stays where it is when the
    // needs reach back to its start. Raises kErrHostFFmpeg when the container cannot be
    // positioned at all.
    void SeekFor(int64_t target_ms, const std::vector<SeekNeed>& needs);

private:
    // Whether the head of the container (see head_) is known, still being read, or not kept.
    enum class HeadState
    {
        kCollecting,
        kComplete,
        kUnusable,
    };

    bool SeekToMs(int64_t ms, int32_t primary);
    void SeekToStart(int32_t primary);
    bool Prime(int64_t target_ms, const std::vector<SeekNeed>& needs);
    // The container's next packet of a chosen stream, bypassing pending_ and replay_.
    PacketPtr ReadFromContainer(int* error);
    // The next packet after pending_: replay_ first, then the container.
    PacketPtr ReadOnward(int* error);
    // Keeps a packet read from the start while the head is collected.
    void KeepHead(const AVPacket* packet);
    // Reads on from the start until the head is known (what is read waits in pending_).
    void CompleteHead();
    // Whether the container gives again a packet replay_ gave back.
    bool IsReplayed(const AVPacket* packet) const;
    void ForgetReplay();

    InputPtr input_;
    int64_t origin_us_;
    std::deque<PacketPtr> pending_; // read while positioning, delivered first
    // The packets a straight read begins with, up to and with the first key frame of the first
    // video stream: a seek to the start gives them back first, since a container need not
    // (Matroska drops what lies before its first cue point, such as sound that starts before the
    // first picture). Collected by the first reads from the start, or by the first seek.
    int32_t head_stream_ = -1;
    HeadState head_state_ = HeadState::kUnusable;
    std::vector<PacketPtr> head_;
    std::deque<PacketPtr> replay_;    // head packets still to come after a seek to the start
    std::vector<PacketPtr> replayed_; // dropped when the container delivers them again
    bool eof_ = false;
    bool fresh_ = true; // nothing read from the container since it was opened
    uint64_t packets_examined_ = 0;
};

} // namespace HostServices
