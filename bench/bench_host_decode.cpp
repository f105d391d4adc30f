// Decoding every video frame of a 1080p H.264 clip (B-frames, one key frame every 240 frames)
// through the reference host's source, beside a bare libavformat/libavcodec loop over the same
// file: the host's cost on top of FFmpeg's, without and with decoding threads; and seeking into
// the clip with pre-roll that decodes every picture against pre-roll that leaves out the
// pictures nothing references. Each comparison runs in interleaved pairs and prints the median
// of the pairwise ratios with their spread.
//
//   bench_host_decode [frames] [pairs]   (default 240 frames, 5 pairs)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench/bench_support.h"
#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "tests/media/test_media.h"
#include "zentro/kglobal.h"
#include "zentro/reference_host.h"

namespace
{

using InputClose = Zentro::InputClose;
using CodecFree = Zentro::CodecContextFree;
using FrameFree = Zentro::AVFrameFree;
using PacketFree = Zentro::PacketFree;

using Zentro::FFCheck;

// The bare loop: demux the video stream, decode, count frames.
// threads: the decoder's thread count (0: FFmpeg's choice, one per core).
long BareDecode(const std::string& path, int threads)
{
    AVFormatContext* raw = nullptr;
    FFCheck(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "avformat_open_input");
    std::unique_ptr<AVFormatContext, InputClose> input(raw);
    FFCheck(avformat_find_stream_info(input.get(), nullptr), "avformat_find_stream_info");
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    FFCheck(index, "av_find_best_stream");
    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    FFCheck(avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar),
            "avcodec_parameters_to_context");
    decoder->thread_count = threads;
    if (threads != 1)
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    FFCheck(avcodec_open2(decoder.get(), codec, nullptr), "avcodec_open2");
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    long frames = 0;
    auto drain = [&]
    {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
        {
            ++frames;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0)
    {
        if (packet->stream_index == index)
        {
            FFCheck(avcodec_send_packet(decoder.get(), packet.get()), "avcodec_send_packet");
            drain();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return frames;
}

struct HostDeleter
{
    void operator()(Zentro::IAVHost* host) const { DestroyReferenceHost(host); }
};
struct SourceRelease
{
    void operator()(Zentro::IAVSource* source) const { source->Release(); }
};
using HostPtr = std::unique_ptr<Zentro::IAVHost, HostDeleter>;
using SourcePtr = std::unique_ptr<Zentro::IAVSource, SourceRelease>;

// A host (with "cheapPreroll" as given) and the clip's video through it; query: the
// description's extra pairs.
SourcePtr OpenVideo(HostPtr* host, const std::string& path, const std::string& query,
                    bool cheap_preroll)
{
    host->reset(CreateReferenceHost());
    if (!*host)
        throw std::runtime_error("CreateReferenceHost failed");
    SetReferenceHostSetting(host->get(), "cheapPreroll", cheap_preroll ? "1" : "0");
    int32_t first = 0, video = 0, audio = 0;
    const std::string description = path + "?astreamid=-1" + query;
    SourcePtr source(
        (*host)->OpenSource(description.c_str(), nullptr, &first, &video, &audio, nullptr));
    if (!source)
        throw std::runtime_error(std::string("OpenSource: ") + GetKeltoException()->GetMessage());
    return source;
}

long HostDecode(const std::string& path, const std::string& query)
{
    HostPtr host;
    SourcePtr source = OpenVideo(&host, path, query, true);
    long frames = 0;
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    while (source->ReadFrame(&result, Zentro::kStreamVideo, -1))
    {
        ++frames;
        Zentro::InitReadResult(&result);
    }
    return frames;
}

// Seeks to `seeks` times of a fixed sequence and reads the first frame at each; the frame
// times are summed, so that both sides can be checked to deliver the same frames.
long HostSeeks(const std::string& path, uint32_t duration_ms, int seeks, bool cheap_preroll)
{
    HostPtr host;
    SourcePtr source = OpenVideo(&host, path, "", cheap_preroll);
    std::mt19937 random(7u);
    std::uniform_int_distribution<uint32_t> pick(0, duration_ms - 1);
    long times = 0;
    Zentro::AVReadResult result;
    for (int i = 0; i < seeks; ++i)
    {
        if (!source->Seek(pick(random)))
            throw std::runtime_error("Seek failed");
        Zentro::InitReadResult(&result);
        if (source->ReadFrame(&result, Zentro::kStreamVideo, -1))
            times += static_cast<Zentro::IRawVideoFrame*>(result.frame)->GetTime();
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    using BenchSupport::InProcess;
    const BenchSupport::CommandLine command(
        argc, argv,
        "[FRAMES [PAIRS]]\n  the host's source beside a bare FFmpeg loop, decoding and seeking "
        "a 1080p H.264 clip (default 240 frames, 5 pairs)\n",
        {}, {}, 2);
    const uint32_t frames = static_cast<uint32_t>(command.PositionalCount(0, 240, 1));
    const int pairs = command.PositionalCount(1, 5, 1);
    TestMedia::ClipInfo clip{"bench_1080p.mkv",
                             TestMedia::Container::kMkv,
                             240,
                             3,
                             false,
                             false,
                             false,
                             1,
                             {},
                             false,
                             true};
    clip.programs[0] = TestMedia::ProgramInfo{
        0, true, 1920, 1080, 25, 1, frames, TestMedia::AudioCoding::kNone, 0, 0, 0};
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/cliprow_bench_1080p.mkv";
    try
    {
        av_log_set_level(AV_LOG_ERROR);
        std::printf("generating %u frames of 1920x1080 H.264 (3 B-frames, GOP 240) in %s ...\n",
                    frames, path.c_str());
        TestMedia::GenerateClip(clip, path);
        BareDecode(path, 1); // warm the file cache

        BenchSupport::PrintHeader("decode every frame, one thread: A bare loop, B host source",
                                  pairs);
        BenchSupport::PrintPairs(
            BenchSupport::RunPairs(
                pairs, [&] { return InProcess([&] { return BareDecode(path, 1); }); },
                [&] { return InProcess([&] { return HostDecode(path, ""); }); }),
            "bare", "host");

        BenchSupport::PrintHeader(
            "decode every frame, threads: A bare loop (FFmpeg's count), B host source "
            "(usemultithreaddecode=1)",
            pairs);
        BenchSupport::PrintPairs(
            BenchSupport::RunPairs(
                pairs, [&] { return InProcess([&] { return BareDecode(path, 0); }); },
                [&]
                { return InProcess([&] { return HostDecode(path, "&usemultithreaddecode=1"); }); }),
            "bare threaded", "host threaded");

        const uint32_t duration_ms = frames * 40;
        const int seeks = 40;
        BenchSupport::PrintHeader(
            std::to_string(seeks) +
                " seeks, first frame after each, one thread: A every picture decoded, B "
                "non-reference pictures before the target left out",
            pairs);
        BenchSupport::PrintPairs(
            BenchSupport::RunPairs(
                pairs,
                [&]
                { return InProcess([&] { return HostSeeks(path, duration_ms, seeks, false); }); },
                [&]
                { return InProcess([&] { return HostSeeks(path, duration_ms, seeks, true); }); }),
            "full pre-roll", "cheap pre-roll");
        std::remove(path.c_str());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_host_decode: %s\n", e.what());
        std::remove(path.c_str());
        return 1;
    }
}
