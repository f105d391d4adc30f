// crix render against FFmpeg doing the same cuts, side by side in interleaved pairs, each run in
// a newly started process of its own pinned to the same cores (wall time, CPU time, peak
// memory, context switches and page faults of that process; the FFmpeg sides are this program
// started again with --side, so that each side counts loading the libraries, as the ffmpeg
// command would; libavfilter is loaded, by each side, only when it builds a filter graph). The
// sides that write (crix and the filtergraphs) write the same output, raw video and PCM in
// Matroska, to a pipe read by this program, which counts the frames and samples each wrote and
// checks the size of every frame: a pair whose sides disagree, or a crix whose output is not the
// project's length, fails the run (exit status 1).
// - 3 items (a 720p25 long-GOP B-frame clip 2-7 s, a 1080p29.97 clip 1-4 s, the first clip
//   10-12 s): crix against the trim/concat filtergraph without input seeking, the same with
//   input seeking, and the bare threaded decode of the cuts (render_sides.h says what each does).
// - 300 items of 0.5-3 s cuts (fixed seed) from the same sources: crix against the bare
//   threaded decode; the threads each side makes.
// - memory: crix's peak memory on 3000 short cuts (0.2-0.6 s) of three files of three sizes
//   against 300 of them.
// - crix info on 5000 items of three files, and on 5000 items of 5000 distinct files, whose
//   properties the project does not give.
// Run it with --help for the options; it prints the command that reruns it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include "bench/bench_support.h"
#include "bench/render_sides.h"
#include "media/test_media.h"

namespace
{

using RenderBench::Cut;
using RenderBench::OutputFormat;

constexpr char kUsage[] =
    "[--pairs N] [--only PARTS] [--cores LIST] [--size WxH] [--threads N] [--crix PATH] "
    "[MEDIA_DIR]\n"
    "  crix render beside FFmpeg doing the same cuts, in interleaved pairs of processes pinned\n"
    "  to the same cores; every output counted and checked.\n"
    "  --pairs N      pairs of runs per figure (default 5)\n"
    "  --only PARTS   comma-separated parts: 3 (3 items against both filtergraphs and the bare\n"
    "                 decode), 300 (300 cuts against the bare decode, threads made), memory\n"
    "                 (3000 short cuts against 300), info (crix info on 5000 items); default all\n"
    "  --cores LIST   core counts to run each part on, e.g. 2,4,7: both sides pinned to the\n"
    "                 first N processors this process may use (default: all of them)\n"
    "  --size WxH     output frame size (default 1280x720)\n"
    "  --threads N    decoding threads per clip on every side (default: what crix chooses on\n"
    "                 the cores, one per core, at most 4)\n"
    "  --crix PATH    the crix to measure (default: the one beside this program)\n"
    "  MEDIA_DIR      where the generated media and projects are kept (default\n"
    "                 ./bench_render_media)\n"
    "  (bench_render --side NAME ... is how it starts its FFmpeg sides.)\n";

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

std::string WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    return path;
}

// A project of the cuts in the output format. The items leave their sources' properties out,
// so loading the project probes them.
std::string Project(const std::vector<Cut>& cuts, const OutputFormat& format)
{
    std::string xml =
        "<crix><timeline mode=\"0\" width=\"" + std::to_string(format.width) + "\" height=\"" +
        std::to_string(format.height) + "\" fps=\"" + std::to_string(format.rate) +
        "\" pix_fmt=\"0\" samplerate=\"" + std::to_string(format.sample_rate) + "\" channels=\"" +
        std::to_string(format.channels) + "\" sampleformat=\"3\" littlendian=\"1\">\n";
    for (const Cut& cut : cuts)
        xml += "<item source=\"" + cut.path + "\" trim_start=\"" + std::to_string(cut.start_ms) +
               "\" trim_end=\"" + std::to_string(cut.end_ms) + "\"/>\n";
    return xml + "</timeline></crix>\n";
}

// Random cuts of min_ms-max_ms from the sources (path, length in ms), the same on every run.
std::vector<Cut> RandomCuts(const std::vector<std::pair<std::string, int>>& sources, int count,
                            int min_ms, int max_ms)
{
    std::mt19937 random(20261225u);
    std::vector<Cut> cuts;
    for (int i = 0; i < count; ++i)
    {
        const auto& source = sources[static_cast<size_t>(i) % sources.size()];
        const int length = std::uniform_int_distribution<int>(min_ms, max_ms)(random);
        const int start =
            std::uniform_int_distribution<int>(0, source.second - length - 100)(random);
        cuts.push_back(Cut{source.first, start, start + length});
    }
    return cuts;
}

// The cuts of a part of the benchmark: "3", "300", "300short" or "3000short".
std::vector<Cut> CutsOf(const std::string& part, const std::string& dir)
{
    const std::string long_gop = TestMedia::MediaPath(dir, LongGopClip().file);
    const std::string hd = TestMedia::MediaPath(dir, HdClip().file);
    if (part == "3")
        return {{long_gop, 2000, 7000}, {hd, 1000, 4000}, {long_gop, 10000, 12000}};
    if (part == "300")
        return RandomCuts({{long_gop, 14000}, {hd, 5000}}, 300, 500, 3000);
    // Three sources of three sizes, one after the other: every item opens a decoder of another
    // size than the one before, as a timeline cut from several cameras does.
    const std::string small = TestMedia::MediaPath(dir, SmallClip().file);
    if (part == "300short")
        return RandomCuts({{long_gop, 14000}, {hd, 5000}, {small, 4000}}, 300, 200, 600);
    if (part == "3000short")
        return RandomCuts({{long_gop, 14000}, {hd, 5000}, {small, 4000}}, 3000, 200, 600);
    throw std::runtime_error("no cuts named " + part);
}

OutputFormat ParseSize(const std::string& text, const BenchSupport::CommandLine& command)
{
    OutputFormat format;
    int width = 0, height = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || x != 'x' ||
        width < 16 || height < 16 || width > 7680 || height > 4320 || width % 2 || height % 2)
        command.Refuse("--size: '" + text + "' is not WIDTHxHEIGHT (even, 16x16 to 7680x4320)");
    format.width = width;
    format.height = height;
    return format;
}

// What a side wrote, counted from its output.
struct Written
{
    long frames = 0;
    long samples = 0;
    int width = 0;
    int height = 0;
    long wrong_size = 0; // frames whose data is not one picture of width x height
    std::string problem; // why the output could not be read
    std::string Describe() const
    {
        return std::to_string(frames) + " frames of " + std::to_string(width) + "x" +
               std::to_string(height) + ", " + std::to_string(samples) + " samples" +
               (wrong_size ? ", " + std::to_string(wrong_size) + " frames of another size" : "") +
               (problem.empty() ? "" : " (" + problem + ")");
    }
};

// Reads everything from fd, to its end.
void Drain(int fd)
{
    char buffer[1 << 16];
    while (read(fd, buffer, sizeof buffer) > 0)
    {
    }
}

// Counts the frames and samples of the Matroska stream on fd (read to its end).
Written CountWritten(int fd)
{
    Written written;
    AVFormatContext* raw = nullptr;
    const std::string url = "pipe:" + std::to_string(fd);
    if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0)
    {
        written.problem = "nothing readable was written";
        Drain(fd);
        return written;
    }
    int video = -1, audio = -1, frame_bytes = 0, sample_bytes = 0;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
    {
        const AVCodecParameters* p = raw->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && video < 0)
        {
            video = static_cast<int>(i);
            written.width = p->width;
            written.height = p->height;
            // Matroska's header names the raw pictures' format only by their tag: both sides
            // are asked for yuv420p.
            const AVPixelFormat pixels =
                p->format >= 0 ? static_cast<AVPixelFormat>(p->format) : AV_PIX_FMT_YUV420P;
            frame_bytes = av_image_get_buffer_size(pixels, p->width, p->height, 1);
        }
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && audio < 0)
        {
            audio = static_cast<int>(i);
            sample_bytes =
                std::max(1, p->ch_layout.nb_channels * av_get_bits_per_sample(p->codec_id) / 8);
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(raw, packet) >= 0)
    {
        if (packet->stream_index == video)
        {
            ++written.frames;
            written.wrong_size += packet->size != frame_bytes;
        }
        else if (packet->stream_index == audio)
            written.samples += packet->size / sample_bytes;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&raw);
    Drain(fd);
    return written;
}

// The FFmpeg side of a measurement, run in a process of its own as the ffmpeg command would be
// (crix's side is one too: both then count the loading of the libraries they use):
//   bench_render --side filtergraph|seeking|bare|idle PART MEDIA_DIR WxH THREADS
// The filtergraphs write to standard output; the bare decode prints what it decoded there.
int RunSide(char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    const std::string side = argv[2];
    const std::vector<Cut> cuts = CutsOf(argv[3], argv[4]);
    OutputFormat format;
    if (std::sscanf(argv[5], "%dx%d", &format.width, &format.height) != 2)
        return 2;
    const int threads = std::atoi(argv[6]);
    if (side == "filtergraph" || side == "seeking")
        return RenderBench::FilterRender(cuts, format, threads, side == "seeking", "pipe:1") > 0
                   ? 0
                   : 1;
    if (side == "bare")
    {
        const RenderBench::Decoded decoded = RenderBench::BareDecode(cuts, threads);
        std::printf("%ld %ld\n", decoded.pictures, decoded.samples);
        return decoded.pictures > 0 ? 0 : 1;
    }
    return side == "idle" ? 0 : 2;
}

std::string BinDir(const char* argv0)
{
    return std::filesystem::weakly_canonical(std::filesystem::absolute(argv0))
        .parent_path()
        .string();
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ','))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// Everything one measurement needs.
struct Bench
{
    std::string self; // this program
    std::string crix;
    std::string dir;
    OutputFormat format;
    int pairs = 5;
    int threads = 0;       // per clip, every side
    std::vector<int> cpus; // every side runs there
    std::string where;     // "cores 0-6 (7)"
    bool ok = true;        // every check so far held

    std::string Size() const
    {
        return std::to_string(format.width) + "x" + std::to_string(format.height);
    }
    std::string OutputName() const
    {
        return Size() + " yuv420p " + std::to_string(format.rate) + " fps, " +
               std::to_string(format.sample_rate) + " Hz " +
               (format.channels == 2 ? std::string("stereo")
                                     : std::to_string(format.channels) + " channels") +
               " s16, rawvideo + pcm_s16le in Matroska";
    }

    std::vector<std::string> CrixRender(const std::string& project) const
    {
        return {crix,          "render",    project,     "-",
                "-f",          "matroska",  "--vcodec",  "rawvideo",
                "--acodec",    "pcm_s16le", "--threads", std::to_string(threads),
                "--log-level", "error"};
    }
    std::vector<std::string> Side(const std::string& name, const std::string& part) const
    {
        return {self, "--side", name, part, dir, Size(), std::to_string(threads)};
    }

    // Runs argv pinned to the cores, its output counted into *written.
    BenchSupport::Run Counted(const std::vector<std::string>& argv, Written* written) const
    {
        BenchSupport::Start start;
        start.cpus = cpus;
        start.read_output = [written](int fd) { *written = CountWritten(fd); };
        return BenchSupport::RunProgram(argv, start);
    }
    // Runs the bare decode pinned to the cores; *decoded gets the pictures and samples it
    // decoded inside the cuts.
    BenchSupport::Run Bare(const std::string& part, RenderBench::Decoded* decoded) const
    {
        BenchSupport::Start start;
        start.cpus = cpus;
        start.read_output = [decoded](int fd)
        {
            std::string text;
            char buffer[256];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<size_t>(n));
            *decoded = RenderBench::Decoded{};
            std::sscanf(text.c_str(), "%ld %ld", &decoded->pictures, &decoded->samples);
        };
        return BenchSupport::RunProgram(Side("bare", part), start);
    }
};

// The frames and samples crix writes for the cuts: the timeline's length (each item plays its
// cut's length) at the output's sample rate, and on its frame grid, a frame that starts less
// than a frame before the end counting or not (frame_slack, 1 when the length is not a whole
// number of frames).
Written Expected(const std::vector<Cut>& cuts, const OutputFormat& format, long* frame_slack)
{
    long ms = 0;
    for (const Cut& cut : cuts)
        ms += cut.end_ms - cut.start_ms;
    Written expected;
    expected.frames = ms * format.rate / 1000;
    *frame_slack = ms * format.rate % 1000 != 0;
    expected.samples = ms * format.sample_rate / 1000;
    expected.width = format.width;
    expected.height = format.height;
    return expected;
}

// Whether two outputs agree: frames of the same size, as many (b up to frame_slack more) and,
// audio being cut into encoder frames, samples within `sample_slack` of each other.
bool Agree(const Written& a, const Written& b, long frame_slack, long sample_slack)
{
    return a.problem.empty() && b.problem.empty() && b.frames >= a.frames &&
           b.frames <= a.frames + frame_slack && a.width == b.width && a.height == b.height &&
           a.wrong_size == 0 && b.wrong_size == 0 &&
           std::labs(a.samples - b.samples) <= sample_slack;
}

// Audio slack: the encoder frames crix cuts the sound into, one for each item boundary.
long SampleSlack(const std::vector<Cut>& cuts)
{
    return 1024L * static_cast<long>(cuts.size());
}

// Prints the pairs and the check of what the sides wrote: `a_written` null for a side that
// writes nothing, whose crix side is then checked against the project's length.
void Report(Bench& bench, const BenchSupport::Pairs& pairs, const std::string& a_name,
            const std::vector<Written>* a_written, const std::vector<Written>& b_written,
            const std::vector<Cut>& cuts)
{
    bench.ok = BenchSupport::PrintPairs(pairs, a_name, "crix") && bench.ok;
    long frame_slack = 0;
    const Written expected = Expected(cuts, bench.format, &frame_slack);
    const long slack = SampleSlack(cuts);
    for (size_t i = 0; i < b_written.size(); ++i)
    {
        const Written& theirs = a_written ? (*a_written)[i] : expected;
        if (!Agree(theirs, b_written[i], a_written ? 0 : frame_slack, slack))
        {
            std::printf("  FAILED: pair %zu: crix wrote %s; %s %s\n", i + 1,
                        b_written[i].Describe().c_str(),
                        a_written ? (a_name + " wrote").c_str() : "the project's length gives",
                        theirs.Describe().c_str());
            bench.ok = false;
            return;
        }
    }
    if (!b_written.empty())
        std::printf("  checked: every pair's crix wrote %s%s\n", b_written[0].Describe().c_str(),
                    a_written ? (", as the " + a_name + " did").c_str() : ", the project's length");
}

void ThreeItems(Bench& bench)
{
    const std::vector<Cut> cuts = CutsOf("3", bench.dir);
    const std::string project =
        WriteFile(bench.dir + "/three_" + bench.Size() + ".crix", Project(cuts, bench.format));
    const char* graphs[][2] = {
        {"filtergraph", "trim/concat filtergraph without input seeking (libavfilter; every input "
                        "decoded from its start)"},
        {"seeking", "trim/concat filtergraph with input seeking (libavfilter; each input sought "
                    "to the key frame before its cut, as -ss before -i)"}};
    for (const auto& graph : graphs)
    {
        BenchSupport::PrintHeader(std::string("3 items, output ") + bench.OutputName() + ": A " +
                                      graph[1] + ", B crix render",
                                  bench.pairs, bench.where);
        std::vector<Written> a_written, b_written;
        const BenchSupport::Pairs pairs = BenchSupport::RunPairs(
            bench.pairs,
            [&]
            {
                a_written.emplace_back();
                return bench.Counted(bench.Side(graph[0], "3"), &a_written.back());
            },
            [&]
            {
                b_written.emplace_back();
                return bench.Counted(bench.CrixRender(project), &b_written.back());
            });
        Report(bench, pairs, graph[0], &a_written, b_written, cuts);
    }
    BenchSupport::PrintHeader("3 items: A bare threaded decode of the cuts (one open file and "
                              "decoder pair per source, seek to the key frame before each cut, "
                              "non-reference pictures before it left out, nothing converted or "
                              "written), B crix render to " +
                                  bench.OutputName(),
                              bench.pairs, bench.where);
    std::vector<Written> b_written;
    RenderBench::Decoded decoded;
    const BenchSupport::Pairs pairs = BenchSupport::RunPairs(
        bench.pairs, [&] { return bench.Bare("3", &decoded); },
        [&]
        {
            b_written.emplace_back();
            return bench.Counted(bench.CrixRender(project), &b_written.back());
        });
    Report(bench, pairs, "bare decode", nullptr, b_written, cuts);
    std::printf("  the bare decode decoded %ld pictures and %ld samples inside the cuts (at the "
                "sources' rates)\n",
                decoded.pictures, decoded.samples);
}

void ManyItems(Bench& bench)
{
    const std::vector<Cut> cuts = CutsOf("300", bench.dir);
    const std::string project =
        WriteFile(bench.dir + "/many_" + bench.Size() + ".crix", Project(cuts, bench.format));
    BenchSupport::PrintHeader("300 items of 0.5-3 s: A bare threaded decode of the cuts (as for "
                              "3 items), B crix render to " +
                                  bench.OutputName(),
                              bench.pairs, bench.where);
    std::vector<Written> b_written;
    RenderBench::Decoded decoded;
    const BenchSupport::Pairs pairs = BenchSupport::RunPairs(
        bench.pairs, [&] { return bench.Bare("300", &decoded); },
        [&]
        {
            b_written.emplace_back();
            return bench.Counted(bench.CrixRender(project), &b_written.back());
        });
    Report(bench, pairs, "bare decode", nullptr, b_written, cuts);
    // Counted in a run of its own: following the threads slows a process down.
    std::vector<std::string> to_null = bench.CrixRender(project);
    to_null[3] = bench.dir + "/null.mkv";
    to_null.push_back("-y");
    std::printf("  threads made (counted in a run of their own, not timed): A %ld, B %ld\n",
                BenchSupport::ThreadsMade(bench.Side("bare", "300"), bench.cpus),
                BenchSupport::ThreadsMade(to_null, bench.cpus));
}

void Memory(Bench& bench)
{
    const std::vector<Cut> few = CutsOf("300short", bench.dir);
    const std::vector<Cut> many = CutsOf("3000short", bench.dir);
    const std::string few_project =
        WriteFile(bench.dir + "/short300_" + bench.Size() + ".crix", Project(few, bench.format));
    const std::string many_project =
        WriteFile(bench.dir + "/short3000_" + bench.Size() + ".crix", Project(many, bench.format));
    BenchSupport::PrintHeader("crix render to " + bench.OutputName() +
                                  " of short cuts (0.2-0.6 s): A 300 items, B 3000 items",
                              bench.pairs, bench.where);
    std::vector<Written> a_written, b_written;
    const BenchSupport::Pairs pairs = BenchSupport::RunPairs(
        bench.pairs,
        [&]
        {
            a_written.emplace_back();
            return bench.Counted(bench.CrixRender(few_project), &a_written.back());
        },
        [&]
        {
            b_written.emplace_back();
            return bench.Counted(bench.CrixRender(many_project), &b_written.back());
        });
    bench.ok = BenchSupport::PrintPairs(pairs, "crix, 300 items", "crix, 3000 items") && bench.ok;
    const struct
    {
        const std::vector<Written>& written;
        const std::vector<Cut>& cuts;
    } sides[] = {{a_written, few}, {b_written, many}};
    for (const auto& side : sides)
        for (size_t i = 0; i < side.written.size(); ++i)
        {
            long frame_slack = 0;
            const Written expected = Expected(side.cuts, bench.format, &frame_slack);
            if (!Agree(expected, side.written[i], frame_slack, SampleSlack(side.cuts)))
            {
                std::printf("  FAILED: pair %zu: crix wrote %s for %zu items; the project's "
                            "length gives %s\n",
                            i + 1, side.written[i].Describe().c_str(), side.cuts.size(),
                            expected.Describe().c_str());
                bench.ok = false;
                return;
            }
        }
    std::printf("  checked: crix wrote the projects' lengths (%ld and %ld frames)\n",
                a_written.empty() ? 0 : a_written[0].frames,
                b_written.empty() ? 0 : b_written[0].frames);
}

void Info(Bench& bench)
{
    const std::string files[] = {TestMedia::MediaPath(bench.dir, LongGopClip().file),
                                 TestMedia::MediaPath(bench.dir, HdClip().file),
                                 TestMedia::MediaPath(bench.dir, SmallClip().file)};
    // Distinct files: hard links of the three, each a path of its own to probe.
    const std::string links = bench.dir + "/distinct";
    std::filesystem::create_directories(links);
    std::vector<Cut> shared, distinct;
    for (int i = 0; i < 5000; ++i)
    {
        const std::string& file = files[i % 3];
        const std::string link =
            links + "/f" + std::to_string(i) + std::filesystem::path(file).extension().string();
        if (!std::filesystem::exists(link))
            std::filesystem::create_hard_link(file, link);
        shared.push_back(Cut{file, 0, 1000});
        distinct.push_back(Cut{link, 0, 1000});
    }
    const std::string shared_project =
        WriteFile(bench.dir + "/probed.crix", Project(shared, bench.format));
    const std::string distinct_project =
        WriteFile(bench.dir + "/probed_distinct.crix", Project(distinct, bench.format));
    BenchSupport::PrintHeader("crix info, 5000 items whose properties are probed: A of three "
                              "files, B of 5000 distinct files",
                              bench.pairs, bench.where);
    auto info = [&](const std::string& project)
    {
        BenchSupport::Start start;
        start.cpus = bench.cpus;
        return BenchSupport::RunProgram(
            {bench.crix, "info", project, "--threads", std::to_string(bench.threads)}, start);
    };
    bench.ok = BenchSupport::PrintPairs(BenchSupport::RunPairs(
                                            bench.pairs, [&] { return info(shared_project); },
                                            [&] { return info(distinct_project); }),
                                        "three files", "5000 files") &&
               bench.ok;
}

void Generate(const std::string& dir)
{
    const TestMedia::ClipInfo clips[] = {LongGopClip(), HdClip(), SmallClip()};
    for (const TestMedia::ClipInfo& clip : clips)
    {
        const std::string path = TestMedia::MediaPath(dir, clip.file);
        if (std::filesystem::exists(path))
            continue;
        std::printf("generating %s ...\n", path.c_str());
        // In a child: the measured children start from this process's memory.
        BenchSupport::InChild(
            [&]
            {
                TestMedia::GenerateClip(clip, path);
                return 1L;
            });
    }
}

int RunBenchmark(int argc, char** argv)
{
    const BenchSupport::CommandLine command(
        argc, argv, kUsage, {"--pairs", "--only", "--cores", "--size", "--threads", "--crix"}, {},
        1);
    Bench bench;
    bench.pairs = command.Count("--pairs", 5, 1);
    bench.format = ParseSize(command.Text("--size", "1280x720"), command);
    const std::vector<std::string> parts = Split(command.Text("--only", "3,300,memory,info"));
    for (const std::string& part : parts)
        if (part != "3" && part != "300" && part != "memory" && part != "info")
            command.Refuse("--only: '" + part + "' is not 3, 300, memory or info");
    const std::vector<int> allowed = BenchSupport::AllowedCpus();
    std::vector<int> core_counts;
    for (const std::string& count : Split(command.Text("--cores", "")))
    {
        char* end = nullptr;
        const long n = std::strtol(count.c_str(), &end, 10);
        if (*end != '\0' || n < 1 || n > static_cast<long>(allowed.size()))
            command.Refuse("--cores: '" + count + "' is not a count from 1 to " +
                           std::to_string(allowed.size()) +
                           ", the processors this process may use");
        core_counts.push_back(static_cast<int>(n));
    }
    if (core_counts.empty())
        core_counts.push_back(BenchSupport::Cores());
    const int threads = command.Count("--threads", 0, 1);

    av_log_set_level(AV_LOG_ERROR);
    std::string dir = command.Positional(0, "bench_render_media");
    std::filesystem::create_directories(dir);
    bench.dir = std::filesystem::canonical(dir).string();
    bench.self = BinDir(argv[0]) + "/bench_render";
    bench.crix = command.Text("--crix", BinDir(argv[0]) + "/crix");

    std::printf("rerun:");
    for (int i = 0; i < argc; ++i)
        std::printf(" %s", argv[i]);
    std::printf("\nmachine: %d cores usable by this process, load average at the start:",
                BenchSupport::Cores());
    {
        std::ifstream load("/proc/loadavg");
        std::string one, five, fifteen;
        load >> one >> five >> fifteen;
        std::printf(" %s %s %s\n", one.c_str(), five.c_str(), fifteen.c_str());
    }
    Generate(bench.dir);
    const std::string null_output = bench.dir + "/null.mkv";
    std::filesystem::remove(null_output);
    std::filesystem::create_symlink("/dev/null", null_output);

    for (const int cores : core_counts)
    {
        bench.cpus.assign(allowed.begin(), allowed.begin() + cores);
        bench.threads = threads > 0 ? threads : std::min(cores, 4);
        bench.where = "every side on cores " + BenchSupport::CpuList(bench.cpus) + " (" +
                      std::to_string(cores) + "), " + std::to_string(bench.threads) +
                      " decoding threads per clip";
        // This program reads the outputs on the other processors, where there are any.
        const std::vector<int> rest(allowed.begin() + cores, allowed.end());
        BenchSupport::RunOn(rest.empty() ? allowed : rest);
        std::printf("\n### %s; this program reads the outputs on cores %s\n", bench.where.c_str(),
                    rest.empty() ? "shared with the sides" : BenchSupport::CpuList(rest).c_str());
        BenchSupport::Start idle;
        idle.cpus = bench.cpus;
        std::printf(
            "peak memory of a process of this benchmark that loads the libraries and "
            "does nothing: %.1f MiB (in every figure of the FFmpeg sides)\n",
            static_cast<double>(BenchSupport::RunProgram(bench.Side("idle", "3"), idle).peak_kib) /
                1024.0);
        for (const std::string& part : parts)
        {
            if (part == "3")
                ThreeItems(bench);
            else if (part == "300")
                ManyItems(bench);
            else if (part == "memory")
                Memory(bench);
            else
                Info(bench);
        }
        BenchSupport::RunOn(allowed);
    }
    if (!bench.ok)
        std::printf("\nFAILED: a run failed or the sides' outputs disagree (see above)\n");
    return bench.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        if (argc == 7 && std::string(argv[1]) == "--side")
            return RunSide(argv);
        return RunBenchmark(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_render: %s\n", e.what());
        return 1;
    }
}
