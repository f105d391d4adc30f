// Playback through the sequential composite source next to a bare decode + scale loop: a
// three-item 1080p H.264 timeline scaled to 1280x720, and the peak memory of a 3-item and a
// 300-item timeline (each measured in a child process of its own).
//
// The bare loop decodes video only, so the rate that counts is the video-only timeline's (mode
// 1, the very frames the items-only loop scales); the video and audio timeline (mode 0) is
// printed beside it, its audio decoding and resampling included.
//
// The sides alternate run by run; each run gives the ratio of the plug-in's time to the
// items-only loop's, printed as the median with its spread. Both clocks start before the
// first file is opened (the plug-in's before Open, which probes the items).
//
//   bench_playback [--runs N] [--only bare|items|video|both] [media directory]
//     (default: 5 runs, every measurement, ./bench_playback_media)
// --only runs one measurement and skips the memory figures: for instruction counts, e.g.
//   valgrind --tool=callgrind bench_playback --runs 1 --only video DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "bench/bench_support.h"
#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "media/test_media.h"
#include "zentro/importer.h"
#include "zentro/reference_host.h"

namespace
{

using Clock = std::chrono::steady_clock;

const TestMedia::ClipInfo kClip{
    "bench_1080p.mp4",
    TestMedia::Container::kMp4,
    50,
    2,
    false,
    false,
    false,
    1,
    {TestMedia::ProgramInfo{0, true, 1920, 1080, 25, 1, 150, TestMedia::AudioCoding::kAac, 48000, 2,
                            6000},
     TestMedia::ProgramInfo{}},
    false};

using FormatClose = Zentro::InputClose;
using CodecFree = Zentro::CodecContextFree;
using FrameFree = Zentro::AVFrameFree;
using PacketFree = Zentro::PacketFree;
using ScaleFree = Zentro::SwsContextFree;

// The settings of the host's decoders (the plug-in asks for no decoding threads here) and its
// scaler for a resized picture (slice threads included, ThreadedScaler), so that both sides of
// the comparison do the same work per frame.
constexpr int kDecoderThreads = 1;
constexpr int kResizeFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

// A scaler from the frame's format to 1280x720 yuv420p with the host scaler's slice threads
// (one per core, at most 8, for pictures of 720p and more).
SwsContext* ThreadedScaler(const AVFrame* frame)
{
    SwsContext* c = sws_alloc_context();
    av_opt_set_int(c, "srcw", frame->width, 0);
    av_opt_set_int(c, "srch", frame->height, 0);
    av_opt_set_int(c, "src_format", frame->format, 0);
    av_opt_set_int(c, "dstw", 1280, 0);
    av_opt_set_int(c, "dsth", 720, 0);
    av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(c, "sws_flags", kResizeFlags, 0);
    av_opt_set_int(c, "threads", std::clamp(BenchSupport::Cores(), 1, 8), 0);
    if (sws_init_context(c, nullptr, nullptr) < 0)
    {
        std::fprintf(stderr, "sws_init_context failed\n");
        std::exit(1);
    }
    return c;
}

// Decodes the clip's video three times and scales its pictures to 1280x720: the floor any
// player of this timeline pays. item_ms 0: every picture of the clip, each pass a whole clip;
// otherwise pass n scales only the pictures of the timeline's item n (from n x 40 ms on, item_ms
// long) and stops at the first picture past it, as a player of that item does.
uint64_t BareDecodeAndScale(const std::string& path, int item_ms)
{
    uint64_t frames = 0;
    for (int pass = 0; pass < 3; ++pass)
    {
        const int64_t first_ms = item_ms > 0 ? pass * 40 : 0;
        const int64_t end_ms = item_ms > 0 ? first_ms + item_ms : INT64_MAX;
        bool past_end = false;
        AVFormatContext* raw = nullptr;
        Zentro::FFCheck(avformat_open_input(&raw, path.c_str(), nullptr, nullptr),
                        "avformat_open_input");
        std::unique_ptr<AVFormatContext, FormatClose> format(raw);
        Zentro::FFCheck(avformat_find_stream_info(format.get(), nullptr),
                        "avformat_find_stream_info");
        const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        Zentro::FFCheck(index, "av_find_best_stream");
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
        Zentro::FFCheck(avcodec_parameters_to_context(decoder.get(), par),
                        "avcodec_parameters_to_context");
        decoder->thread_count = kDecoderThreads;
        Zentro::FFCheck(avcodec_open2(decoder.get(), codec, nullptr), "avcodec_open2");
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
        std::unique_ptr<AVFrame, FrameFree> scaled(av_frame_alloc());
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = 1280;
        scaled->height = 720;
        Zentro::FFCheck(av_frame_get_buffer(scaled.get(), 0), "av_frame_get_buffer");
        std::unique_ptr<SwsContext, ScaleFree> scaler;
        auto drain = [&]
        {
            while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
            {
                const int64_t ms = av_rescale_q(frame->best_effort_timestamp,
                                                format->streams[index]->time_base, {1, 1000});
                past_end = past_end || ms >= end_ms;
                if (ms < first_ms || ms >= end_ms)
                    continue;
                if (!scaler)
                    scaler.reset(ThreadedScaler(frame.get()));
                Zentro::FFCheck(sws_scale_frame(scaler.get(), scaled.get(), frame.get()),
                                "sws_scale_frame");
                ++frames;
            }
        };
        while (!past_end && av_read_frame(format.get(), packet.get()) >= 0)
        {
            if (packet->stream_index == index)
            {
                Zentro::FFCheck(avcodec_send_packet(decoder.get(), packet.get()),
                                "avcodec_send_packet");
                drain();
            }
            av_packet_unref(packet.get());
        }
        if (!past_end)
        {
            avcodec_send_packet(decoder.get(), nullptr);
            drain();
        }
    }
    return frames;
}

// mode 0: video and audio; 1: video only.
std::string Timeline(const std::string& clip, int items, int item_ms, int mode = 0)
{
    std::string xml = "<crix><timeline mode=\"" + std::to_string(mode) +
                      "\" width=\"1280\" height=\"720\" fps=\"25\" "
                      "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">\n";
    for (int i = 0; i < items; ++i)
    {
        const int start = (i * 40) % 2000;
        xml += "<item source=\"" + clip + "\" trim_start=\"" + std::to_string(start) +
               "\" trim_end=\"" + std::to_string(start + item_ms) + "\"/>\n";
    }
    return xml + "</timeline></crix>\n";
}

struct PlayResult
{
    uint64_t video = 0;
    uint64_t audio = 0;
    double seconds = 0.0;
};

// Plays a project through the plug-in as a host does.
PlayResult PlayProject(const std::string& project, const std::string& lib_dir)
{
    Zentro::IAVHost* host = CreateReferenceHost();
    void* library = dlopen((lib_dir + "/" + ZENTRO_PLUGIN_LIBRARY).c_str(), RTLD_NOW);
    if (!host || !library)
    {
        std::fprintf(stderr, "cannot load the host or the plug-in: %s\n", dlerror());
        std::exit(1);
    }
    auto create = reinterpret_cast<CreateImporterFn>(dlsym(library, ZENTRO_PLUGIN_FACTORY));
    // The clock starts where the bare loop's does: before anything opens or probes a file.
    const auto start = Clock::now();
    Zentro::IAVImporter* importer = create(host);
    importer->Open(project.c_str());
    Zentro::IAVSource* source = importer->CreateSource(0, 0, 0);
    PlayResult result;
    Zentro::AVReadResult read;
    for (;;)
    {
        Zentro::InitReadResult(&read);
        if (!source || !source->ReadFrame(&read, 0, -1))
            break;
        (read.kind == Zentro::kStreamVideo ? result.video : result.audio)++;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (source)
        source->Release();
    importer->Release();
    DestroyReferenceHost(host);
    return result;
}

// Peak resident memory (KiB) of playing the project in a child process.
long PeakMemoryOfPlaying(const std::string& project, const std::string& lib_dir)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        close(out[0]);
        PlayProject(project, lib_dir);
        rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        const long peak = usage.ru_maxrss;
        ssize_t written = write(out[1], &peak, sizeof peak);
        _exit(written == sizeof peak ? 0 : 1);
    }
    close(out[1]);
    long peak = -1;
    if (read(out[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return peak;
}

std::string WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    return path;
}

// The directory of this program's libraries: the build's lib directory next to its bin.
std::string LibDir(const char* argv0)
{
    const std::filesystem::path self =
        std::filesystem::weakly_canonical(std::filesystem::absolute(argv0)).parent_path();
    return (self.parent_path() / "lib").string();
}

struct Options
{
    std::string dir = "bench_playback_media";
    int runs = 5;
    std::string only; // empty: everything
};

Options ParseOptions(int argc, char** argv)
{
    const BenchSupport::CommandLine command(
        argc, argv,
        "[--runs N] [--only bare|items|video|both] [MEDIA_DIR]\n"
        "  playback through the sequential source beside a bare decode + scale loop, and the\n"
        "  peak memory of 3 and 300 items (default: 5 runs, everything, ./bench_playback_media)\n",
        {"--runs", "--only"}, {}, 1);
    Options options;
    options.runs = command.Count("--runs", options.runs, 1);
    options.only = command.Text("--only", "");
    options.dir = command.Positional(0, options.dir);
    if (!options.only.empty() && options.only != "bare" && options.only != "items" &&
        options.only != "video" && options.only != "both")
        command.Refuse("--only takes bare, items, video or both");
    return options;
}

int RunBenchmark(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    const std::string& dir = options.dir;
    std::filesystem::create_directories(dir);
    const std::string clip = TestMedia::MediaPath(dir, kClip.file);
    if (!std::filesystem::exists(clip))
    {
        std::printf("generating %s ...\n", clip.c_str());
        TestMedia::GenerateClip(kClip, clip);
    }
    const std::string lib_dir = LibDir(argv[0]);
    auto wanted = [&](const char* name) { return options.only.empty() || options.only == name; };

    // The sides alternate run by run, so that a change in the machine's load hits them alike.
    uint64_t bare_frames = 0, item_frames = 0;
    PlayResult video_only, both;
    std::vector<double> bare_s, item_s, video_s, both_s, video_ratio, both_ratio;
    const std::string video_project =
        WriteFile(dir + "/three_video.crix", Timeline(clip, 3, 2000, 1));
    const std::string both_project = WriteFile(dir + "/three.crix", Timeline(clip, 3, 2000, 0));
    for (int run = 0; run < options.runs; ++run)
    {
        if (wanted("bare"))
        {
            const auto start = Clock::now();
            bare_frames = BareDecodeAndScale(clip, 0);
            bare_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        if (wanted("items"))
        {
            const auto start = Clock::now();
            item_frames = BareDecodeAndScale(clip, 2000);
            item_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        if (wanted("video"))
        {
            video_only = PlayProject(video_project, lib_dir);
            video_s.push_back(video_only.seconds);
        }
        if (wanted("both"))
        {
            both = PlayProject(both_project, lib_dir);
            both_s.push_back(both.seconds);
        }
        if (!item_s.empty() && !video_s.empty())
            video_ratio.push_back(video_s.back() / item_s.back());
        if (!item_s.empty() && !both_s.empty())
            both_ratio.push_back(both_s.back() / item_s.back());
    }

    BenchSupport::PrintHeader("three 2 s items of 1080p H.264 scaled to 1280x720: the plug-in's "
                              "sequential source against a bare decode + swscale loop",
                              options.runs);
    if (wanted("bare"))
        BenchSupport::PrintSpread("bare, whole clip (" + std::to_string(bare_frames) + " frames)",
                                  bare_s, " s");
    if (wanted("items"))
        BenchSupport::PrintSpread("bare, items' frames (" + std::to_string(item_frames) + ")",
                                  item_s, " s");
    if (wanted("video"))
        BenchSupport::PrintSpread("CCliprowAVSource mode 1 (" + std::to_string(video_only.video) +
                                      " frames)",
                                  video_s, " s");
    if (wanted("both"))
        BenchSupport::PrintSpread("CCliprowAVSource mode 0 (" + std::to_string(both.video) + " + " +
                                      std::to_string(both.audio) + " audio frames)",
                                  both_s, " s");
    if (!options.only.empty())
        return 0;
    BenchSupport::PrintSpread("ratio mode 1 / items-only loop (time)", video_ratio);
    BenchSupport::PrintSpread("ratio mode 0 / items-only loop (time)", both_ratio);
    if (video_only.video != item_frames)
        std::printf("  warning: mode 1 delivered %llu frames, the items-only loop %llu\n",
                    static_cast<unsigned long long>(video_only.video),
                    static_cast<unsigned long long>(item_frames));

    const std::string many = WriteFile(dir + "/many.crix", Timeline(clip, 300, 200));
    const std::string few = WriteFile(dir + "/few.crix", Timeline(clip, 3, 200));
    std::printf("peak memory, 200 ms items\n");
    std::printf("  %-32s %8ld KiB\n", "3 items", PeakMemoryOfPlaying(few, lib_dir));
    std::printf("  %-32s %8ld KiB\n", "300 items", PeakMemoryOfPlaying(many, lib_dir));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        return RunBenchmark(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_playback: %s\n", e.what());
        return 1;
    }
}
