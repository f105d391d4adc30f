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

#include "tests/media/test_media.h"
#include "tests/support/media/media_reader.h"
#include "zentro/kglobal.h"
#include "zentro/reference_host.h"

namespace
{

using Clock = std::chrono::steady_clock;

// The bare loop: demux the video stream, decode single-threaded as the host does unless told
// otherwise, count frames.
long BareDecode(const std::string& path)
{
    TestSupport::MediaReader reader(path, true);
    long frames = 0;
    reader.Decode(
        [&](const AVStream&, AVFrame&)
        {
            ++frames;
            return true;
        });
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
