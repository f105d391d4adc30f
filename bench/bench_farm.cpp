// A render farm on one machine: a 300-cut 1080p timeline rendered by one crix render against
// the same timeline rendered as 4 segments side by side (crix render --segment K/4, four
// processes started together) and joined (crix join), each side a run of new processes,
// interleaved in pairs. H.264 + AAC in MP4, as a farm delivers it; the parts are Matroska with
// lossless sound. Prints the wall time of both sides, the join's own wall time, the CPU time,
// and the speed-up: whole / (segments + join).
//
//   bench_farm [--pairs N] [--cuts N] [media directory]
//     (default: 3 pairs, 300 cuts, ./bench_farm_media)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "media/test_media.h"

namespace
{

using Clock = std::chrono::steady_clock;

// 12 s of 1920x1080 at 25 fps, a key frame every 50, two B-frames, AAC.
TestMedia::ClipInfo Clip25()
{
    TestMedia::ClipInfo clip{
        "farm_1080p25.mp4", TestMedia::Container::kMp4, 50, 2, false, false, false, 1, {}, false};
    clip.programs[0] = TestMedia::ProgramInfo{
        0, true, 1920, 1080, 25, 1, 300, TestMedia::AudioCoding::kAac, 48000, 2, 12000};
    return clip;
}

// 10 s of 1920x1080 at 29.97 fps, one key frame in 250, three B-frames, AAC, in Matroska.
TestMedia::ClipInfo Clip2997()
{
    TestMedia::ClipInfo clip{"farm_1080p2997.mkv",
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
        0, true, 1920, 1080, 30000, 1001, 300, TestMedia::AudioCoding::kAac, 48000, 2, 10000};
    return clip;
}

// cuts cuts of 0.3-1.2 s from the two clips, alternating, from a fixed seed.
std::string Project(const std::string& a, const std::string& b, int cuts)
{
    std::mt19937 random(31);
    std::uniform_int_distribution<int> length(300, 1200);
    std::string xml = "<crix><timeline mode=\"0\" width=\"1920\" height=\"1080\" fps=\"25\" "
                      "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">\n";
    for (int i = 0; i < cuts; ++i)
    {
        const int span = length(random);
        const int source_ms = i % 2 ? 9000 : 11000;
        const int start = std::uniform_int_distribution<int>(0, source_ms - span)(random);
        xml += "<item source=\"" + (i % 2 ? b : a) + "\" trim_start=\"" + std::to_string(start) +
               "\" trim_end=\"" + std::to_string(start + span) + "\"/>\n";
    }
    return xml + "</timeline></crix>\n";
}

// Runs the programs at once, their output thrown away: the wall time until the last ends, the
// CPU time, context switches and page faults of all, the largest peak memory of one, count 0
// when every one exited with status 0 (else -1).
BenchSupport::Run RunTogether(const std::vector<std::vector<std::string>>& programs)
{
    std::fflush(nullptr);
    const auto start = Clock::now();
    std::vector<pid_t> children;
    for (const std::vector<std::string>& argv : programs)
    {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0)
        {
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                _exit(127);
            execv(args[0], args.data());
            _exit(127);
        }
        children.push_back(child);
    }
    BenchSupport::Run run;
    for (pid_t child : children)
    {
        int status = 0;
        struct rusage usage = {};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            run.count = -1;
        run.cpu_s += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
        run.peak_kib = std::max(run.peak_kib, usage.ru_maxrss);
        run.voluntary_switches += usage.ru_nvcsw;
        run.involuntary_switches += usage.ru_nivcsw;
        run.minor_faults += usage.ru_minflt;
        run.major_faults += usage.ru_majflt;
    }
    run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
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
    const BenchSupport::CommandLine command(
        argc, argv,
        "[--pairs N] [--cuts N] [MEDIA_DIR]\n"
        "  a timeline of N cuts of 1080p clips rendered whole beside 4 segments side by side and\n"
        "  their join (default: 3 pairs, 300 cuts, ./bench_farm_media)\n",
        {"--pairs", "--cuts"}, {}, 1);
    const int pairs = command.Count("--pairs", 3, 1);
    const int cuts = command.Count("--cuts", 300, 4);
    std::string dir = command.Positional(0, "bench_farm_media");
    try
    {
        std::filesystem::create_directories(dir);
        dir = std::filesystem::canonical(dir).string();
        const TestMedia::ClipInfo clips[] = {Clip25(), Clip2997()};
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
        const std::string project = dir + "/farm.crix";
        std::ofstream(project) << Project(TestMedia::MediaPath(dir, clips[0].file),
                                          TestMedia::MediaPath(dir, clips[1].file), cuts);
        const std::string crix = BinDir(argv[0]) + "/crix";
        const std::string whole = dir + "/whole.mp4";
        const std::string joined = dir + "/joined.mp4";
        std::vector<std::vector<std::string>> segments;
        std::vector<std::string> join = {crix, "join", "-o", joined, "-y"};
        for (int k = 1; k <= 4; ++k)
        {
            const std::string part = dir + "/part-" + std::to_string(k) + "-of-4.mkv";
            segments.push_back(
                {crix, "render", project, part, "--segment", std::to_string(k) + "/4", "-y"});
            join.push_back(part);
        }
        std::vector<double> join_wall;
        std::vector<double> segment_wall;
        BenchSupport::PrintHeader(std::to_string(cuts) +
                                      "-cut 1080p25 timeline to H.264 + AAC: A one crix render, "
                                      "B 4 segments side by side, then crix join",
                                  pairs);
        const BenchSupport::Pairs result = BenchSupport::RunPairs(
            pairs,
            [&] {
                return RunTogether({{crix, "render", project, whole, "-y"}});
            },
            [&]
            {
                BenchSupport::Run farm = RunTogether(segments);
                const BenchSupport::Run joining = RunTogether({join});
                segment_wall.push_back(farm.wall_s);
                join_wall.push_back(joining.wall_s);
                farm.wall_s += joining.wall_s;
                farm.cpu_s += joining.cpu_s;
                farm.peak_kib = std::max(farm.peak_kib, joining.peak_kib);
                farm.voluntary_switches += joining.voluntary_switches;
                farm.involuntary_switches += joining.involuntary_switches;
                farm.minor_faults += joining.minor_faults;
                farm.major_faults += joining.major_faults;
                farm.count = farm.count < 0 || joining.count < 0 ? -1 : 0;
                return farm;
            });
        for (const BenchSupport::Run& run : result.a)
            if (run.count < 0)
                throw std::runtime_error("a whole render failed");
        for (const BenchSupport::Run& run : result.b)
            if (run.count < 0)
                throw std::runtime_error("a segment render or the join failed");
        BenchSupport::PrintPairs(result, "whole", "4 segments + join");
        BenchSupport::PrintSpread("wall of the 4 segments side by side", segment_wall, " s");
        BenchSupport::PrintSpread("wall of the join", join_wall, " s");
        std::vector<double> speed_up;
        for (double ratio : result.Ratios(&BenchSupport::Run::wall_s))
            speed_up.push_back(1.0 / ratio);
        BenchSupport::PrintSpread("speed-up, whole / (segments + join)", speed_up, "x");
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_farm: %s\n", e.what());
        return 1;
    }
    return 0;
}
