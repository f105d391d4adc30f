// crix render against FFmpeg doing the same cuts, side by side in interleaved pairs, each run in
// a newly started process of its own (wall time, CPU time and peak memory of that process; the
// FFmpeg side is this program started again with --side, so that each side counts loading
// the libraries, as the ffmpeg command would; libavfilter is loaded, by each side, only when it
// builds a filter graph: the filtergraph does, the bare decode does not, crix only for projects
// that filter):
// - 3 items (a 720p25 long-GOP B-frame clip 2-7 s, a 1080p29.97 clip 1-4 s, the first clip
//   10-12 s) rendered to 640x360, 25 fps, 44.1 kHz stereo s16, raw video + PCM in Matroska, by
//   crix and by a trim/concat filtergraph built here with libavfilter (the equivalent of the
//   ffmpeg command's: every input decoded with FFmpeg's threads from its start, trimmed,
//   scaled, brought to 25 fps and 44.1 kHz, concatenated, written by the same encoders), and by
//   a bare threaded decode of the cuts (seek to the key frame before each cut, decode to its
//   end, nothing else).
// - 300 items of 0.5-3 s cuts (fixed seed) from the same sources: crix against the bare
//   threaded decode of the cuts; peak memory from 3 to 300 items.
// - crix info on 5000 items of three files whose properties the project does not give.
//
//   bench_render [--pairs N] [--only 3|300|info] [media directory]
//     (default: 5 pairs, everything, ./bench_render_media)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "bench/bench_support.h"
#include "host/zentro/av_handles.h"
#include "host/zentro/filter_library.h"
#include "host/zentro/host_error.h"
#include "media/test_media.h"

namespace
{

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kRate = 25;
constexpr int kSampleRate = 44100;

// 14 s of 1280x720 at 25 fps, one key frame in 250, three B-frames in every group, AAC.
TestMedia::ClipInfo LongGopClip()
{
    TestMedia::ClipInfo clip{"render_720p.mkv",
                             TestMedia::Container::kMkv,
                             250,
                             3,
                             false,
                             false,
                             false,
                             1,
                             {},
                             false,
                             true};
    clip.programs[0] = TestMedia::ProgramInfo{
        0, true, 1280, 720, 25, 1, 350, TestMedia::AudioCoding::kAac, 48000, 2, 14000};
    return clip;
}

// 5 s of 1920x1080 at 29.97 fps, a key frame every 60, AAC.
TestMedia::ClipInfo HdClip()
{
    TestMedia::ClipInfo clip{
        "render_1080p.mp4", TestMedia::Container::kMp4, 60, 2, false, false, false, 1, {}, false};
    clip.programs[0] = TestMedia::ProgramInfo{
        0, true, 1920, 1080, 30000, 1001, 150, TestMedia::AudioCoding::kAac, 48000, 2, 5000};
    return clip;
}

// 4 s of 640x480, for the third file of the probing project.
TestMedia::ClipInfo SmallClip()
{
    TestMedia::ClipInfo clip{
        "render_480p.mkv", TestMedia::Container::kMkv, 25, 2, false, false, false, 1, {}, false};
    clip.programs[0] = TestMedia::ProgramInfo{
        0, true, 640, 480, 25, 1, 100, TestMedia::AudioCoding::kAac, 48000, 2, 4000};
    return clip;
}

struct Cut
{
    std::string path;
    int start_ms = 0;
    int end_ms = 0;
};

using Zentro::FFCheck;

std::string WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    return path;
}

// A project of the cuts in the output format. The items leave their sources' properties out,
// so loading the project probes them.
std::string Project(const std::vector<Cut>& cuts)
{
    std::string xml = "<crix><timeline mode=\"0\" width=\"" + std::to_string(kWidth) +
                      "\" height=\"" + std::to_string(kHeight) + "\" fps=\"" +
                      std::to_string(kRate) +
                      "\" pix_fmt=\"0\" samplerate=\"44100\" channels=\"2\" sampleformat=\"3\" "
                      "littlendian=\"1\">\n";
    for (const Cut& cut : cuts)
    {
        xml += "<item source=\"" + cut.path + "\" trim_start=\"" + std::to_string(cut.start_ms) +
               "\" trim_end=\"" + std::to_string(cut.end_ms) + "\"";
        xml += "/>\n";
    }
    return xml + "</timeline></crix>\n";
}

using FramePtr = Zentro::AVFramePtr;
using PacketPtr = Zentro::PacketPtr;
using CodecPtr = Zentro::CodecContextPtr;

// One opened file with threaded decoders for its first video and audio stream.
struct Input
{
    Zentro::InputPtr format;
    int stream[2] = {-1, -1}; // video, audio
    CodecPtr decoder[2];

    explicit Input(const std::string& path)
    {
        AVFormatContext* raw = nullptr;
        FFCheck(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "avformat_open_input");
        format.reset(raw);
        FFCheck(avformat_find_stream_info(raw, nullptr), "avformat_find_stream_info");
        const AVMediaType types[2] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
        for (int k = 0; k < 2; ++k)
        {
            const AVCodec* codec = nullptr;
            stream[k] = av_find_best_stream(raw, types[k], -1, -1, &codec, 0);
            FFCheck(stream[k], "av_find_best_stream");
            decoder[k].reset(avcodec_alloc_context3(codec));
            FFCheck(
                avcodec_parameters_to_context(decoder[k].get(), raw->streams[stream[k]]->codecpar),
                "avcodec_parameters_to_context");
            decoder[k]->pkt_timebase = raw->streams[stream[k]]->time_base;
            decoder[k]->thread_count = 0; // FFmpeg's choice, as the ffmpeg command makes it
            decoder[k]->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            FFCheck(avcodec_open2(decoder[k].get(), codec, nullptr), "avcodec_open2");
        }
    }

    AVStream* Stream(int k) const { return format->streams[stream[k]]; }

    // Decodes packets until `deliver` has said for both kinds that it wants no more (or the
    // file ends): deliver(kind, frame) returns false once frames of that kind are past the cut.
    template <typename Deliver> void Decode(Deliver&& deliver)
    {
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        bool wants[2] = {true, true};
        auto drain = [&](int k)
        {
            while (avcodec_receive_frame(decoder[k].get(), frame.get()) >= 0)
            {
                if (wants[k])
                    wants[k] = deliver(k, frame.get());
                av_frame_unref(frame.get());
            }
        };
        while ((wants[0] || wants[1]) && av_read_frame(format.get(), packet.get()) >= 0)
        {
            for (int k = 0; k < 2; ++k)
                if (packet->stream_index == stream[k] && wants[k])
                {
                    avcodec_send_packet(decoder[k].get(), packet.get());
                    drain(k);
                }
            av_packet_unref(packet.get());
        }
        for (int k = 0; k < 2; ++k)
            if (wants[k])
            {
                avcodec_send_packet(decoder[k].get(), nullptr);
                drain(k);
            }
    }
};

int64_t FrameMs(const AVFrame* frame, const AVStream* stream)
{
    const int64_t ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return av_rescale_q(ts - origin, stream->time_base, AVRational{1, 1000});
}

// The bare threaded decode of the cuts: for each, seek to the key frame before it and decode
// video and audio to its end. Returns the video frames inside the cuts.
long BareDecode(const std::vector<Cut>& cuts)
{
    long frames = 0;
    for (const Cut& cut : cuts)
    {
        Input input(cut.path);
        FFCheck(av_seek_frame(input.format.get(), -1, static_cast<int64_t>(cut.start_ms) * 1000,
                              AVSEEK_FLAG_BACKWARD),
                "av_seek_frame");
        input.Decode(
            [&](int k, AVFrame* frame)
            {
                const int64_t ms = FrameMs(frame, input.Stream(k));
                frames += k == 0 && ms >= cut.start_ms && ms < cut.end_ms;
                return ms < cut.end_ms;
            });
    }
    return frames;
}

// The trim/concat filtergraph, as the ffmpeg command builds it for these cuts, written with
// rawvideo and pcm_s16le into Matroska. Returns the video frames written.
long FilterRender(const std::vector<Cut>& cuts, const std::string& output_path)
{
    std::vector<std::unique_ptr<Input>> inputs;
    for (const Cut& cut : cuts)
        inputs.push_back(std::make_unique<Input>(cut.path));

    // Through the host's loader, as crix loads it: the bare decode does not map libavfilter.
    const Zentro::FilterLibrary& lavfi = Zentro::Filters();
    Zentro::FilterGraphPtr graph(lavfi.avfilter_graph_alloc());
    std::vector<AVFilterContext*> sources[2];
    std::string chains;
    std::string concat;
    for (size_t i = 0; i < cuts.size(); ++i)
    {
        const Input& in = *inputs[i];
        const AVCodecContext* v = in.decoder[0].get();
        const AVCodecContext* a = in.decoder[1].get();
        const AVRational vtb = in.Stream(0)->time_base;
        char args[512];
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", v->width,
                      v->height, v->pix_fmt, vtb.num, vtb.den);
        AVFilterContext* vsrc = nullptr;
        FFCheck(lavfi.avfilter_graph_create_filter(&vsrc, lavfi.avfilter_get_by_name("buffer"),
                                                   ("v" + std::to_string(i)).c_str(), args, nullptr,
                                                   graph.get()),
                "buffer");
        char layout[64] = {};
        av_channel_layout_describe(&a->ch_layout, layout, sizeof layout);
        std::snprintf(
            args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
            a->sample_rate, a->sample_rate, av_get_sample_fmt_name(a->sample_fmt), layout);
        AVFilterContext* asrc = nullptr;
        FFCheck(lavfi.avfilter_graph_create_filter(&asrc, lavfi.avfilter_get_by_name("abuffer"),
                                                   ("a" + std::to_string(i)).c_str(), args, nullptr,
                                                   graph.get()),
                "abuffer");
        sources[0].push_back(vsrc);
        sources[1].push_back(asrc);
        const std::string n = std::to_string(i);
        const std::string start = std::to_string(cuts[i].start_ms / 1000.0);
        const std::string end = std::to_string(cuts[i].end_ms / 1000.0);
        chains += "[in_v" + n + "]trim=start=" + start + ":end=" + end +
                  ",setpts=PTS-STARTPTS,scale=" + std::to_string(kWidth) + ":" +
                  std::to_string(kHeight) + ",setsar=1,fps=" + std::to_string(kRate) +
                  ",format=yuv420p[v" + n + "];";
        chains += "[in_a" + n + "]atrim=start=" + start + ":end=" + end +
                  ",asetpts=PTS-STARTPTS,aresample=" + std::to_string(kSampleRate) +
                  ",aformat=sample_fmts=s16:channel_layouts=stereo[a" + n + "];";
        concat += "[v" + n + "][a" + n + "]";
    }
    const std::string description =
        chains + concat + "concat=n=" + std::to_string(cuts.size()) + ":v=1:a=1[out_v][out_a]";
    AVFilterContext* sinks[2] = {};
    FFCheck(lavfi.avfilter_graph_create_filter(&sinks[0], lavfi.avfilter_get_by_name("buffersink"),
                                               "out_v", nullptr, nullptr, graph.get()),
            "buffersink");
    FFCheck(lavfi.avfilter_graph_create_filter(&sinks[1], lavfi.avfilter_get_by_name("abuffersink"),
                                               "out_a", nullptr, nullptr, graph.get()),
            "abuffersink");
    AVFilterInOut* open_inputs = nullptr;
    AVFilterInOut* open_outputs = nullptr;
    FFCheck(
        lavfi.avfilter_graph_parse2(graph.get(), description.c_str(), &open_inputs, &open_outputs),
        "avfilter_graph_parse2");
    Zentro::FilterInOutPtr free_inputs(open_inputs), free_outputs(open_outputs);
    for (AVFilterInOut* pad = open_inputs; pad; pad = pad->next)
    {
        const std::string name = pad->name;
        const int kind = name.compare(0, 4, "in_v") == 0 ? 0 : 1;
        const size_t index = std::stoul(name.substr(4));
        FFCheck(lavfi.avfilter_link(sources[kind][index], 0, pad->filter_ctx, pad->pad_idx),
                "link in");
    }
    for (AVFilterInOut* pad = open_outputs; pad; pad = pad->next)
        FFCheck(lavfi.avfilter_link(pad->filter_ctx, pad->pad_idx,
                                    sinks[std::string(pad->name) == "out_v" ? 0 : 1], 0),
                "link out");
    FFCheck(lavfi.avfilter_graph_config(graph.get(), nullptr), "avfilter_graph_config");

    // The same output as crix writes: rawvideo and pcm_s16le in Matroska.
    AVFormatContext* raw_output = nullptr;
    FFCheck(avformat_alloc_output_context2(&raw_output, nullptr, "matroska", output_path.c_str()),
            "avformat_alloc_output_context2");
    Zentro::OutputPtr output(raw_output);
    CodecPtr encoder[2];
    AVStream* streams[2] = {};
    const AVCodecID codecs[2] = {AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_S16LE};
    for (int k = 0; k < 2; ++k)
    {
        const AVCodec* codec = avcodec_find_encoder(codecs[k]);
        encoder[k].reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = encoder[k].get();
        if (k == 0)
        {
            c->width = kWidth;
            c->height = kHeight;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = lavfi.av_buffersink_get_time_base(sinks[0]);
            c->framerate = AVRational{kRate, 1};
        }
        else
        {
            c->sample_rate = kSampleRate;
            c->sample_fmt = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&c->ch_layout, 2);
            c->time_base = AVRational{1, kSampleRate};
        }
        FFCheck(avcodec_open2(c, codec, nullptr), "avcodec_open2 (encoder)");
        streams[k] = avformat_new_stream(raw_output, nullptr);
        FFCheck(avcodec_parameters_from_context(streams[k]->codecpar, c),
                "avcodec_parameters_from_context");
        streams[k]->time_base = c->time_base;
    }
    FFCheck(avio_open(&raw_output->pb, output_path.c_str(), AVIO_FLAG_WRITE), "avio_open");
    FFCheck(avformat_write_header(raw_output, nullptr), "avformat_write_header");

    PacketPtr packet(av_packet_alloc());
    FramePtr filtered(av_frame_alloc());
    long frames = 0;
    auto encode = [&](int k, AVFrame* frame)
    {
        FFCheck(avcodec_send_frame(encoder[k].get(), frame), "avcodec_send_frame");
        while (avcodec_receive_packet(encoder[k].get(), packet.get()) >= 0)
        {
            av_packet_rescale_ts(packet.get(), encoder[k]->time_base, streams[k]->time_base);
            packet->stream_index = streams[k]->index;
            FFCheck(av_interleaved_write_frame(raw_output, packet.get()), "write");
        }
    };
    auto pull = [&]
    {
        for (int k = 0; k < 2; ++k)
            while (lavfi.av_buffersink_get_frame(sinks[k], filtered.get()) >= 0)
            {
                if (k == 1)
                    filtered->pts =
                        av_rescale_q(filtered->pts, lavfi.av_buffersink_get_time_base(sinks[1]),
                                     encoder[1]->time_base);
                frames += k == 0;
                encode(k, filtered.get());
                av_frame_unref(filtered.get());
            }
    };
    // The inputs in order, as concat takes them; each decoded from its start like the
    // command's inputs, and left when both its kinds are past the cut.
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        Input& in = *inputs[i];
        in.Decode(
            [&](int k, AVFrame* frame)
            {
                const int64_t ms = FrameMs(frame, in.Stream(k));
                FFCheck(lavfi.av_buffersrc_add_frame_flags(sources[k][i], frame,
                                                           AV_BUFFERSRC_FLAG_KEEP_REF),
                        "av_buffersrc_add_frame");
                pull();
                return ms < cuts[i].end_ms;
            });
        for (int k = 0; k < 2; ++k)
            FFCheck(lavfi.av_buffersrc_add_frame_flags(sources[k][i], nullptr, 0),
                    "av_buffersrc_add_frame (end)");
        pull();
    }
    for (int k = 0; k < 2; ++k)
        encode(k, nullptr);
    FFCheck(av_write_trailer(raw_output), "av_write_trailer");
    return frames;
}

// Random cuts of 0.5-3 s from the sources, the same on every run.
std::vector<Cut> ManyCuts(const std::vector<std::pair<std::string, int>>& sources, int count)
{
    std::mt19937 random(20261225u);
    std::vector<Cut> cuts;
    for (int i = 0; i < count; ++i)
    {
        const auto& source = sources[static_cast<size_t>(i) % sources.size()];
        const int length = std::uniform_int_distribution<int>(500, 3000)(random);
        const int start =
            std::uniform_int_distribution<int>(0, source.second - length - 100)(random);
        cuts.push_back(Cut{source.first, start, start + length});
    }
    return cuts;
}

// The cuts of a part of the benchmark: "3" or "300".
std::vector<Cut> CutsOf(const std::string& part, const std::string& long_gop, const std::string& hd)
{
    if (part == "3")
        return {{long_gop, 2000, 7000}, {hd, 1000, 4000}, {long_gop, 10000, 12000}};
    return ManyCuts({{long_gop, 14000}, {hd, 5000}}, 300);
}

// The FFmpeg side of a measurement, run in a process of its own as the ffmpeg command would be
// (crix's side is one too: both then count the loading of the libraries they use):
//   bench_render --side filtergraph|bare|idle 3|300 MEDIA_DIR OUTPUT
int RunSide(const std::string& side, const std::string& part, const std::string& dir,
            const std::string& out)
{
    av_log_set_level(AV_LOG_ERROR);
    const std::vector<Cut> cuts = CutsOf(part, TestMedia::MediaPath(dir, LongGopClip().file),
                                         TestMedia::MediaPath(dir, HdClip().file));
    if (side == "filtergraph")
        return FilterRender(cuts, out) > 0 ? 0 : 1;
    if (side == "bare")
        return BareDecode(cuts) > 0 ? 0 : 1;
    return side == "idle" ? 0 : 2;
}

std::string BinDir(const char* argv0)
{
    return std::filesystem::weakly_canonical(std::filesystem::absolute(argv0))
        .parent_path()
        .string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--side")
    {
        try
        {
            return RunSide(argv[2], argv[3], argv[4], argv[5]);
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "bench_render: %s\n", e.what());
            return 1;
        }
    }
    int pairs = 5;
    std::string only;
    std::string dir = "bench_render_media";
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc)
            pairs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            dir = arg;
    }
    auto wanted = [&](const char* part) { return only.empty() || only == part; };
    try
    {
        av_log_set_level(AV_LOG_ERROR);
        std::filesystem::create_directories(dir);
        dir = std::filesystem::canonical(dir).string();
        const TestMedia::ClipInfo clips[] = {LongGopClip(), HdClip(), SmallClip()};
        // Generated in a child: the measured children start from this process's memory.
        for (const TestMedia::ClipInfo& clip : clips)
        {
            const std::string path = TestMedia::MediaPath(dir, clip.file);
            if (!std::filesystem::exists(path))
            {
                std::printf("generating %s ...\n", path.c_str());
                BenchSupport::InChild(
                    [&]
                    {
                        TestMedia::GenerateClip(clip, path);
                        return 1L;
                    });
            }
        }
        const std::string long_gop = TestMedia::MediaPath(dir, clips[0].file);
        const std::string hd = TestMedia::MediaPath(dir, clips[1].file);
        const std::string small = TestMedia::MediaPath(dir, clips[2].file);
        const std::string crix = BinDir(argv[0]) + "/crix";
        auto render = [&](const std::string& project, const std::string& out)
        {
            return BenchSupport::RunProgram(
                {crix, "render", project, out, "--vcodec", "rawvideo", "--acodec", "pcm_s16le"});
        };

        const std::vector<Cut> three = CutsOf("3", long_gop, hd);
        const std::string three_project = WriteFile(dir + "/three.crix", Project(three));
        // Both sides write into /dev/null: the disk's speed is not what is compared.
        const std::string out = dir + "/null.mkv";
        std::filesystem::remove(out);
        std::filesystem::create_symlink("/dev/null", out);
        const std::string self = BinDir(argv[0]) + "/bench_render";
        auto side = [&](const char* name, const char* part) {
            return BenchSupport::RunProgram({self, "--side", name, part, dir, out});
        };
        std::printf("peak memory of a process of this benchmark that loads the libraries and "
                    "does nothing: %.1f MiB (in every figure of both sides; libavfilter, loaded "
                    "by the filtergraph, not counted)\n",
                    side("idle", "3").peak_kib / 1024.0);
        BenchSupport::Pairs crix_three;
        if (wanted("3"))
        {
            BenchSupport::PrintHeader(
                "3 items to 640x360 raw video + PCM in Matroska: A trim/concat filtergraph "
                "(libavfilter, threaded decoding), B crix render",
                pairs);
            BenchSupport::PrintPairs(BenchSupport::RunPairs(
                                         pairs, [&] { return side("filtergraph", "3"); },
                                         [&] { return render(three_project, out); }),
                                     "filtergraph", "crix");
            BenchSupport::PrintHeader("3 items: A bare threaded decode of the cuts, B crix render",
                                      pairs);
            crix_three = BenchSupport::RunPairs(
                pairs, [&] { return side("bare", "3"); },
                [&] { return render(three_project, out); });
            BenchSupport::PrintPairs(crix_three, "bare decode", "crix");
        }
        if (wanted("300"))
        {
            const std::vector<Cut> many = CutsOf("300", long_gop, hd);
            const std::string many_project = WriteFile(dir + "/many.crix", Project(many));
            BenchSupport::PrintHeader(
                "300 items of 0.5-3 s: A bare threaded decode of the cuts, B crix render", pairs);
            const BenchSupport::Pairs crix_many = BenchSupport::RunPairs(
                pairs, [&] { return side("bare", "300"); },
                [&] { return render(many_project, out); });
            BenchSupport::PrintPairs(crix_many, "bare decode", "crix");
            if (!crix_three.b.empty())
            {
                std::vector<double> growth;
                for (size_t i = 0; i < crix_many.b.size() && i < crix_three.b.size(); ++i)
                    growth.push_back(static_cast<double>(crix_many.b[i].peak_kib) /
                                     static_cast<double>(crix_three.b[i].peak_kib));
                BenchSupport::PrintSpread("crix peak memory, 300 items / 3 items", growth);
            }
        }
        if (wanted("info"))
        {
            std::vector<Cut> probed;
            const std::string files[] = {long_gop, hd, small};
            for (int i = 0; i < 5000; ++i)
                probed.push_back(Cut{files[i % 3], 0, 1000});
            const std::string info_project = WriteFile(dir + "/probed.crix", Project(probed));
            const std::string few_project =
                WriteFile(dir + "/probed3.crix", Project({probed.begin(), probed.begin() + 3}));
            BenchSupport::PrintHeader(
                "crix info, items whose properties are probed: A 3 items, B 5000 items of the "
                "same three files",
                pairs);
            BenchSupport::PrintPairs(
                BenchSupport::RunPairs(
                    pairs,
                    [&] {
                        return BenchSupport::RunProgram({crix, "info", few_project});
                    },
                    [&] {
                        return BenchSupport::RunProgram({crix, "info", info_project});
                    }),
                "3 items", "5000 items");
        }
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_render: %s\n", e.what());
        return 1;
    }
}
