// Decoding every video frame of a 1080p H.264 clip through the reference host's source, beside
// a bare libavformat/libavcodec loop over the same file: the host's cost per frame on top of
// FFmpeg's. Usage: bench_host_decode [frames] (default 240).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "tests/media/test_media.h"
#include "zentro/kglobal.h"
#include "zentro/reference_host.h"

namespace
{

using Clock = std::chrono::steady_clock;

// The bare loop: demux the video stream, decode, count frames.
long BareDecode(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    Zentro::FFCheck(avformat_open_input(&raw, path.c_str(), nullptr, nullptr),
                    "avformat_open_input");
    Zentro::InputPtr input(raw);
    Zentro::FFCheck(avformat_find_stream_info(input.get(), nullptr), "avformat_find_stream_info");
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    Zentro::FFCheck(index, "av_find_best_stream");
    Zentro::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    Zentro::FFCheck(avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar),
                    "avcodec_parameters_to_context");
    decoder->thread_count = 1; // the host decodes single-threaded unless told otherwise
    Zentro::FFCheck(avcodec_open2(decoder.get(), codec, nullptr), "avcodec_open2");
    Zentro::PacketPtr packet(av_packet_alloc());
    Zentro::AVFramePtr frame(av_frame_alloc());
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
            Zentro::FFCheck(avcodec_send_packet(decoder.get(), packet.get()),
                            "avcodec_send_packet");
            drain();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return frames;
}

long HostDecode(const std::string& path)
{
    Zentro::IAVHost* host = CreateReferenceHost();
    if (!host)
        throw std::runtime_error("CreateReferenceHost failed");
    int32_t first = 0, video = 0, audio = 0;
    const std::string description = path + "?astreamid=-1";
    Zentro::IAVSource* source =
        host->OpenSource(description.c_str(), nullptr, &first, &video, &audio, nullptr);
    if (!source)
    {
        const std::string message = GetKeltoException()->GetMessage();
        DestroyReferenceHost(host);
        throw std::runtime_error("OpenSource: " + message);
    }
    long frames = 0;
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    while (source->ReadFrame(&result, Zentro::kStreamVideo, -1))
    {
        ++frames;
        Zentro::InitReadResult(&result);
    }
    source->Release();
    DestroyReferenceHost(host);
    return frames;
}

template <typename Fn> double Seconds(Fn&& fn, long* frames)
{
    const auto start = Clock::now();
    *frames = fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const uint32_t frames = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 240;
    TestMedia::ClipInfo clip{
        "bench_1080p.mkv", TestMedia::Container::kMkv, 48, 2, false, false, false, 1, {}, false};
    clip.programs[0] = TestMedia::ProgramInfo{
        0, true, 1920, 1080, 25, 1, frames, TestMedia::AudioCoding::kNone, 0, 0, 0};
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/cliprow_bench_1080p.mkv";
    try
    {
        av_log_set_level(AV_LOG_ERROR);
        std::printf("generating %u frames of 1920x1080 H.264 in %s ...\n", frames, path.c_str());
        TestMedia::GenerateClip(clip, path);
        long bare_frames = 0, host_frames = 0;
        BareDecode(path); // warm the file cache
        const double bare = Seconds([&] { return BareDecode(path); }, &bare_frames);
        const double host = Seconds([&] { return HostDecode(path); }, &host_frames);
        std::printf("%-28s %8s %10s %10s\n", "", "frames", "seconds", "frames/s");
        std::printf("%-28s %8ld %10.3f %10.1f\n", "libavformat + libavcodec", bare_frames, bare,
                    bare_frames / bare);
        std::printf("%-28s %8ld %10.3f %10.1f\n", "reference host source", host_frames, host,
                    host_frames / host);
        std::printf("host / bare time ratio: %.3f\n", host / bare);
        std::remove(path.c_str());
        return bare_frames == host_frames ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_host_decode: %s\n", e.what());
        std::remove(path.c_str());
        return 1;
    }
}
