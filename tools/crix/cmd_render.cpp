// crix render PROJECT OUTPUT: plays a project through the plug-in and encodes it.
#include <cstdio>
#include <memory>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/progress_bar.h"
#include "tools/crix/render_segment.h"
#include "tools/crix/render_session.h"
#include "tools/crix/timeline_import.h"

namespace Crix
{

// The options are gathered into one RenderOptions in a fixed order: the format from the output
// name, then the streams switched off, then the codec settings, which are checked against the
// streams left. Only then is the session opened, the project path settled and, for a segment, the
// options adjusted to the plan. RenderSession does the playing and encoding.
int RunRender(const Arguments& args)
{
    OptionParser parser(
        "crix render PROJECT OUTPUT [options]",
        "Plays PROJECT through the timeline plug-in and encodes the movie into OUTPUT (- for\n"
        "standard output, with -f). The container follows -f or the extension: .mp4 .mkv .mov\n"
        "(H.264 + AAC), .m4a (AAC), .wav (16-bit PCM), .flac, .y4m (raw video), .nut (raw\n"
        "video + PCM), or any other FFmpeg guesses from the name (.ts, .webm, ...) with its\n"
        "default codecs; mp4 to a pipe is written fragmented. Video is written at the movie's\n"
        "constant frame rate and size, honouring repeated frames; audio is resampled to the\n"
        "encoder's format. Pictures: o.png (.jpg, .bmp, ...) holds the first frame, o%03d.png\n"
        "every frame, o.gif an animation; o.mp3 and other audio containers hold the sound.\n"
        "Codecs go by encoder (libx264) or codec name (h264, mp3), and pictures and samples\n"
        "are converted to a format the encoder takes. Times are 1500 (ms), 1500ms, 1.5s or\n"
        "[HH:]MM:SS[.mmm].\n"
        "Ctrl-C or SIGTERM stops early and still finalises a playable file (exit status\n"
        "128 + signal). Missing clips are skipped with a warning naming them; a project none\n"
        "of whose items can be played fails. The file is written beside OUTPUT and takes its\n"
        "place only at the end; an existing OUTPUT is replaced only with -y, and never when\n"
        "it is one of the project's inputs. An .otio, .edl or FCP7 .xml timeline is imported\n"
        "first (crix import).");
    parser.Add("format", "NAME",
               "container: y4m, nut, matroska, mp4, mpegts, ... (-f; needed for -)");
    parser.AddShort('f', "format");
    parser.Add("vcodec", "NAME",
               "video encoder or codec: libx264, h264, hevc, vp9, ... (default libx264; y4m: "
               "wrapped_avframe)");
    parser.Add("crf", "N", "constant rate factor of the video encoder");
    parser.Add("preset", "NAME", "the video encoder's preset (libx264: ultrafast .. veryslow)");
    parser.Add("vbitrate", "RATE", "video bit rate, e.g. 2M");
    parser.Add("pix-fmt", "NAME",
               "the video encoder's pixel format, e.g. yuv444p (default: yuv420p, or the "
               "nearest the encoder takes)");
    parser.Add("acodec", "NAME",
               "audio encoder or codec: aac, mp3, opus, flac, ... (default aac; .wav pcm_s16le; "
               ".flac flac)");
    parser.Add("abitrate", "RATE", "audio bit rate, e.g. 128k");
    parser.Add("no-video", "", "write no video (-vn)");
    parser.AddAlias("-vn", "no-video");
    parser.Add("no-audio", "", "write no audio (-an)");
    parser.AddAlias("-an", "no-audio");
    parser.Add("from", "TIME", "start at this timeline time (seeks the source)");
    parser.Add("to", "TIME", "stop at this timeline time");
    parser.Add("segment", "K/N",
               "render segment K of the N of crix plan, as a part for crix join (.mkv, .nut)");
    parser.Add("ext", "", "play through the pass-through source (CreateSourceExt)");
    parser.Add("strict", "", "a missing or failing clip is an error (exit status 1)");
    parser.Add("progress", "FILE",
               "key=value progress blocks (as ffmpeg -progress) to FILE or - (stdout)");
    AddOverwriteOptions(parser);
    AddTimelineImportOptions(parser);
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 2, 2))
        return kExitOk;

    RenderOptions options;
    options.project = parser.Positionals()[0];
    options.output = parser.Positionals()[1];
    // This is the starting point that the stream and codec options below modify: holds_video and
    // holds_audio say what the container takes, and the codec names are defaults that --vcodec and
    // --acodec replace.
    options.format = OutputFormatForPath(options.output, parser.GetString("format"));
    const bool to_pipe = options.output == kStandardOutput;
    // Progress blocks on the same stream would be mixed into the movie's bytes.
    if (to_pipe && parser.GetString("progress") == "-")
        throw UsageError("--progress -: standard output already carries the movie");
    if (parser.Has("no-video") && parser.Has("no-audio"))
        throw UsageError("-vn and -an leave nothing to write");
    // These record a stream that was really taken away: -vn on a format that holds no video anyway
    // leaves no_video false. They must be read before the flags are cleared below, or both would
    // come out false.
    options.no_video = parser.Has("no-video") && options.format.holds_video;
    options.no_audio = parser.Has("no-audio") && options.format.holds_audio;
    // Clearing the flag also lets the checks below treat a switched-off stream like one the
    // container cannot hold: -vn with --vcodec h264 is refused as "holds no video".
    if (parser.Has("no-video"))
        options.format.holds_video = false;
    if (parser.Has("no-audio"))
        options.format.holds_audio = false;
    if (parser.Has("vcodec"))
    {
        if (!options.format.holds_video)
            throw UsageError("--vcodec: " + options.output + " holds no video");
        options.format.video_codec = parser.GetString("vcodec");
    }
    if (parser.Has("acodec"))
    {
        if (!options.format.holds_audio)
            throw UsageError("--acodec: " + options.output + " holds no audio");
        options.format.audio_codec = parser.GetString("acodec");
    }
    // -1 marks a factor that was not given, so the range check applies only when the option is
    // present. An explicit --crf -1 is refused.
    options.format.crf = static_cast<int>(parser.GetInt("crf", -1));
    if (parser.Has("crf") && (options.format.crf < 0 || options.format.crf > 63))
        throw UsageError("--crf: must be between 0 and 63");
    if (parser.Has("abitrate"))
        options.format.audio_bitrate = ParseBitrate(parser.GetString("abitrate"), "--abitrate");
    // These settings concern only the video encoder. Without a video stream they are refused by
    // name and not silently dropped. The value of --crf was checked above, so --crf 70 reports its
    // range first, even with -vn.
    for (const char* option : {"preset", "vbitrate", "pix-fmt", "crf"})
        if (parser.Has(option) && !options.format.holds_video)
            throw UsageError(std::string("--") + option + ": " + options.output +
                             " holds no video");
    if (parser.Has("vbitrate"))
        options.format.video_bitrate = ParseBitrate(parser.GetString("vbitrate"), "--vbitrate");
    options.format.preset = parser.GetString("preset");
    options.format.pix_fmt = parser.GetString("pix-fmt");
    // -1 stands for no end, since 0 is a time. With only --from 2s the range is 2000 to -1,
    // open-ended. Both options at 2s are refused, because equal times leave nothing to render.
    const int64_t to = parser.Has("to") ? parser.GetMs("to", 0) : -1;
    const int64_t from = parser.GetMs("from", 0);
    if (parser.Has("to") && to <= from)
        throw UsageError("--to: must be after --from");
    options.from_ms = static_cast<uint32_t>(from);
    options.to_ms = to;
    options.extended = parser.Has("ext");
    options.strict = parser.Has("strict");
    options.overwrite = OverwriteFrom(parser);

    // The report stays null unless --progress is given, and RenderSession receives the bare
    // pointer. This variable owns the object and is declared before the session and the render, so
    // it is destroyed after them.
    std::unique_ptr<ProgressReport> report;
    if (parser.Has("progress"))
        report = std::make_unique<ProgressReport>(parser.GetString("progress"));

    // Conflicts with --segment are refused here, before the host session is created.
    // PrepareSegmentRender below chooses the range, which a --from or --to would contradict.
    if (parser.Has("segment"))
    {
        if (parser.Has("from") || parser.Has("to"))
            throw UsageError("--segment: the plan chooses the range; --from and --to do not go "
                             "with it");
        if (parser.Has("ext"))
            throw UsageError("--segment: parts are rendered through the sequential source; "
                             "--ext does not go with it");
    }

    HostSession session;
    ApplyHostOptions(parser, session);
    ProjectInput input(parser, options.project);
    // The user's timeline file is an input too and must not be replaced by the movie made from it.
    // A pipe replaces no file, so it needs no check.
    if (!input.Timeline().empty() && !to_pipe)
        RefuseInputAsOutput(options.output, {{input.Timeline(), "the timeline"}});
    // The path given by the user is replaced by the one ProjectInput settled on. This has to
    // happen before the next two steps, since both work from options.
    options.project = input.Path();
    // This changes options in place, so it must come after all options have been read and before
    // RenderSession is constructed from them.
    if (parser.Has("segment"))
        PrepareSegmentRender(session, ParseSegment(parser.GetString("segment")), &options);
    RenderSession render(session, options, report.get());
    RenderResult result = render.Run();
    const std::string written = to_pipe ? "standard output" : options.output;
    // A non-zero value is the signal's number and becomes the exit status: SIGINT (2) gives 130,
    // SIGTERM (15) gives 143. The message goes to standard error, so it cannot end up in a movie
    // written to standard output.
    if (result.interrupted_by)
    {
        std::fprintf(
            stderr, "%s\n",
            InterruptedMessage(written, result.rendered_ms, options.part && !to_pipe).c_str());
        return 128 + result.interrupted_by;
    }
    // Standard output may be the movie itself: the summary goes to standard error then.
    std::fprintf(to_pipe ? stderr : stdout,
                 "wrote %s: %.3f s, %lld video frames, %lld audio samples\n", written.c_str(),
                 result.rendered_ms / 1000.0, static_cast<long long>(result.video_frames),
                 static_cast<long long>(result.audio_samples));
    return kExitOk;
}

} // namespace Crix
