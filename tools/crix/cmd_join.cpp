// crix join PARTS... -o OUTPUT: the parts of a segmented render put together.
#include <cstdio>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/host_session.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/output_format.h"
#include "tools/crix/part_joiner.h"

namespace Crix
{

// Whatever the command line alone can decide is settled before the host session exists, so a usage
// mistake ends the command before any part is looked at. JoinParts does the whole join. Failures
// arrive as exceptions, so the summary line is printed only for a join that returned.
int RunJoin(const Arguments& args)
{
    OptionParser parser(
        "crix join PARTS... -o OUTPUT [options]",
        "Joins the parts that crix render --segment K/N wrote into OUTPUT, in the order of\n"
        "their segments (the order of PARTS does not matter). The video is copied; the\n"
        "sound, lossless in the parts, is encoded once with the codec the parts were\n"
        "rendered for (AAC for .mp4), so the file holds the whole render's frames, times and\n"
        "samples. Refuses parts of different projects or plans, a segment missing or given\n"
        "twice, and parts that were encoded differently. The container follows -f or the\n"
        "extension. The file is written beside OUTPUT and takes its place only at the end;\n"
        "an existing OUTPUT is replaced only with -y, and never when it is one of the parts.");
    parser.Add("output", "FILE", "the joined file (-o)");
    parser.AddShort('o', "output");
    parser.Add("format", "NAME", "container: matroska, mp4, nut, ... (-f)");
    parser.AddShort('f', "format");
    parser.Add("acodec", "NAME", "audio encoder (default: the one the parts were rendered for)");
    parser.Add("abitrate", "RATE", "audio bit rate, e.g. 128k (default: the parts')");
    AddOverwriteOptions(parser);
    AddHostOptions(parser);
    // One part is the least accepted; the upper bound is simply large enough not to get in the
    // way. A false result means nothing is left to run, as after --help, and that counts as
    // success.
    if (!parser.ParseCommand(args, 1, 1000000))
        return kExitOk;
    if (!parser.Has("output"))
        throw UsageError("-o OUTPUT: the joined file is missing");

    JoinOptions options;
    options.parts = parser.Positionals();
    options.output = parser.GetString("output");
    if (options.output == kStandardOutput)
        throw UsageError("-o -: a join is written to a file");
    // The container and codec names are handed on unchecked, given or not. The bit rate differs:
    // it is parsed only when present, so that options.audio_bitrate otherwise keeps its initial
    // value, which stands for the parts' own rate.
    options.format = parser.GetString("format");
    options.audio_codec = parser.GetString("acodec");
    if (parser.Has("abitrate"))
        options.audio_bitrate = ParseBitrate(parser.GetString("abitrate"), "--abitrate");
    options.overwrite = OverwriteFrom(parser);
    // The host's logger shows FFmpeg's lines at the level --log-level chooses, as for render.
    HostSession session;
    ApplyHostOptions(parser, session);
    const JoinResult result = JoinParts(options);
    // The casts make the counts match %lld whatever integer type the result uses.
    std::printf("joined %zu parts into %s: %.3f s, %lld video frames, %lld audio samples\n",
                result.parts, options.output.c_str(), result.seconds,
                static_cast<long long>(result.video_frames),
                static_cast<long long>(result.audio_samples));
    return kExitOk;
}

} // namespace Crix
