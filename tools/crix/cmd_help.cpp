// crix help [TOPIC]: the overview, a command's help, or one of the topics the manual page is
// made of besides the commands (environment, examples, the project file, the host's settings).
#include <cstdio>
#include <cstring>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/host_session.h"

namespace Crix
{

namespace
{

// Goes out verbatim through RunHelp, which uses fputs and adds no newline of its own, so every
// line of the text has to end in \n, the last one too.
const char kEnvironment[] =
    "KELTO_LOG_LEVEL\n"
    "    The level of the host's logger and of crix's own warnings and notes when\n"
    "    --log-level (-v) is not given: quiet, error, warning, notice (crix's default),\n"
    "    info (FFmpeg's verbose), debug, or 0-5. quiet shows nothing but the closing\n"
    "    \"error CODE: MESSAGE\" of a failure; FFmpeg's own lines go through the same level.\n"
    "LC_NUMERIC\n"
    "    Has no effect: crix, the plug-in and the host read and write numbers in the C locale.\n";

// The % in frame%03d.png reaches the terminal as typed because RunHelp prints with fputs. Handed
// to printf as the format, it would be read as a conversion and would have to be doubled.
const char kExamples[] =
    "Build a project, look at it and render it:\n"
    "\n"
    "    crix edit p.crix new --mode 0 --size 1280x720 --fps 25 --samplerate 48000 --channels 2\n"
    "    crix edit p.crix add media/intro.mp4 --trim 0..4s --fade 500..0\n"
    "    crix edit p.crix add media/talk.mkv --trim 0:12..0:30 --accurate --crop 0,60,0,60\n"
    "    crix edit p.crix effect 1 blur --param radius=4 --start 1s --duration 2s\n"
    "    crix edit p.crix watermark 1 media/logo.png --xalign right --yalign top --x 16 --y 16\n"
    "    crix edit p.crix watermark-effect 1 0 fadein --param duration=500\n"
    "    crix edit p.crix change 1 --subtitles media/talk.srt\n"
    "    crix edit p.crix set --replace-audio media/music.m4a --replace-audio-loop\n"
    "    crix info p.crix\n"
    "    crix thumbs p.crix -o sheet.jpg --count 6 --width 160\n"
    "    crix render p.crix out.mp4\n"
    "    crix render p.crix part.mkv --from 10s --to 25s --crf 18 --preset slow --abitrate 192k\n"
    "    crix render p.crix sound.mp3 --acodec mp3\n"
    "    crix render p.crix frame%03d.png --from 5s --to 6s\n"
    "    crix render p.crix - -f nut | ffplay -\n"
    "    crix probe media/talk.mkv\n"
    "\n"
    "Play an editing program's cut and send the project back:\n"
    "\n"
    "    crix import cut.edl -o cut.crix --rate 23.976 --media media\n"
    "    crix frames cut.otio --max 10\n"
    "    crix export p.crix p.otio\n";

// The spellings trim_start_feture and trim_end_feture match the keys that crix info --json prints.
// Tidying them here alone would make the help disagree with that output.
const char kProject[] =
    "A project is an XML file: the root <crix> holds one <timeline>, which holds the <item>\n"
    "elements in play order. Only attributes count. Times are milliseconds; a relative path is\n"
    "taken from the project file's directory.\n"
    "\n"
    "<timeline mode width height fps pix_fmt samplerate channels sampleformat littlendian\n"
    "          replace_audio_source replace_audio_importer replace_audio_loop>\n"
    "    mode 0 video and audio, 1 video only, 2 audio only; width and height 0: the first\n"
    "    clip's; fps 0 to 160 (0: the first clip's, no frame grid); pix_fmt -1: each clip's\n"
    "    own; samplerate, channels 0: the first clip's; sampleformat 0: each clip's own, 3 s16,\n"
    "    9 f32; replace_audio_source replaces the whole timeline's sound (mode 0).\n"
    "<item source source_importer trim_start trim_end trim_start_feture trim_end_feture\n"
    "      crop_left crop_top crop_right crop_bottom pad_left pad_top pad_right pad_bottom\n"
    "      deinterlace sound_scale audio_fadein audio_fadeout extern_subtitle_path\n"
    "      replace_audio_source replace_audio_importer replace_audio_loop\n"
    "      replace_audio_trim_start replace_audio_trim_end>\n"
    "    source: a path or URL with an optional query ?movieid=N&vstreamid=ID&astreamid=ID;\n"
    "    trim_end -1: to the source's end; non-zero fingerprints make the cut frame-accurate;\n"
    "    the item's replacement audio plays unless the timeline's does.\n"
    "  <video_effects><effect name start duration><param name value/></effect></video_effects>\n"
    "    start from the clip's start, duration -1: to the clip's end (crix effects lists\n"
    "    the names and parameters).\n"
    "  <watermarks><watermark source text x y xAlign yAlign width height start duration\n"
    "                         loop zIndex x_end y_end run_start_time run_end_time\n"
    "                         watermark_transparent_begin watermark_transparent_end\n"
    "                         watermark_item_offset any_shape_watermark_mask_path\n"
    "                         any_shape_watermark_mask_ring_path>\n"
    "    xAlign 0 left, 1 centre, 2 right; yAlign 0 top, 1 centre, 2 and 3 (the default)\n"
    "    bottom; width and height 65535: the content's own; duration -1: to the clip's end,\n"
    "    -2 (the default): as long as its content lasts. Its own <video_effects> (fadein,\n"
    "    fadeout) count from when it appears, duration -2 by default: to its end.\n"
    "  <markers><marker name start duration color comment/></markers>\n"
    "    points (duration 0) and ranges an editing program set, from the clip's start; the\n"
    "    player ignores them, crix import and export carry them.\n";

// One row of the help table: the name is compared with the argument, the summary goes into the
// topic list, and the text is built only once the topic has been chosen.
struct Topic
{
    const char* name;
    const char* summary;
    // A plain function pointer, so a row can hold either an ordinary function such as
    // HostSettingsHelp or a lambda without captures, which converts to one. A lambda that captures
    // something would not compile here.
    std::string (*text)();
};

// HelpTopicList and RunHelp both walk this table, so a new row is listed and can be opened without
// further code. The usage message in RunHelp spells the topic names out by hand and has to be
// extended along with it. The order of the rows is the order of the list.
const Topic kTopics[] = {
    {"environment", "the environment variables crix reads",
     [] { return std::string(kEnvironment); }},
    {"examples", "command lines to start from", [] { return std::string(kExamples); }},
    {"project", "the project file's elements and attributes", [] { return std::string(kProject); }},
    {"settings", "the host's settings (also crix --set help)", HostSettingsHelp},
};

} // namespace

// Returns the list as one string instead of printing it, one line per row of kTopics, so the
// caller decides where it goes.
std::string HelpTopicList()
{
    std::string list;
    for (const Topic& topic : kTopics)
    {
        std::string line = "  help " + std::string(topic.name);
        // Pads the left column so that the summaries line up: "  help environment" is 18
        // characters and gets 16 spaces. resize also cuts, so a topic name of more than 27
        // characters would lose its end, and one of exactly 27 would touch its summary.
        line.resize(34, ' ');
        list += line + topic.summary + "\n";
    }
    return list;
}

// Topics are tried before commands, so a topic that shared its name with a command would hide that
// command's help.
int RunHelp(const Arguments& args)
{
    // Has to come first: both the loop and the fallback read args[0], which does not exist when
    // the list is empty.
    if (args.size() != 1)
        throw UsageError("usage: crix help [COMMAND|environment|examples|project|settings]");
    for (const Topic& topic : kTopics)
        if (args[0] == topic.name)
        {
            // The string that text() returns is a temporary. It lives until the end of this
            // statement, so the c_str() pointer stays valid while fputs reads it, but must not be
            // kept beyond it.
            std::fputs(topic.text().c_str(), stdout);
            return kExitOk;
        }
    // Whatever is no topic is taken for a command name, and the result of RunCommandHelp becomes
    // the result of crix help.
    return RunCommandHelp(args[0]);
}

} // namespace Crix
