/*
 * Adds the options for a whole timeline to a parser and applies them through the editing
 * interface: mode first, then picture format, frame rate, audio format and replacement audio. The
 * picture and audio setters take several values in one call, so the current values are read first,
 * the given options are laid over them, and the result is written back only when one of those
 * options was given. An exception leaves the settings made before it in the timeline object.
 */
#include "tools/crix/edit_timeline_options.h"

#include <cstdio>

#include "tools/crix/crix_error.h"
#include "tools/crix/crix_log.h"
#include "tools/crix/edit_check.h"
#include "tools/crix/option_parser.h"
#include "zentro/records.h"

namespace Crix
{

namespace
{

// Refuses what 16 bits cannot hold, where a plain cast would wrap 65537 to 1. As --samplerate
// passes through here, 48000 is accepted and 96000 is refused.
uint16_t ToU16(int64_t value, const std::string& what)
{
    if (value < 0 || value > 65535)
        throw UsageError(what + ": " + std::to_string(value) + " is not between 0 and 65535");
    return static_cast<uint16_t>(value);
}

// A sample format by name or code.
int32_t SampleFormatOption(const std::string& text)
{
    struct Name
    {
        const char* name;
        int32_t code;
    };
    static const Name kNames[] = {
        {"none", Zentro::kSampleNone}, {"s8", Zentro::kSampleS8},   {"u8", Zentro::kSampleU8},
        {"s16", Zentro::kSampleS16},   {"u16", Zentro::kSampleU16}, {"s32", Zentro::kSampleS32},
        {"u32", Zentro::kSampleU32},   {"f32", Zentro::kSampleF32}, {"f64", Zentro::kSampleF64},
    };
    // Names are compared exactly, so S16 is not found. Anything that matches no name is then read
    // as a number.
    for (const Name& name : kNames)
        if (text == name.name)
            return name.code;
    // Stays -1 when the text is no number, so that unparsable text and a code out of range end in
    // the same message, which lists the names.
    int64_t code = -1;
    try
    {
        code = ParseInt(text, "--sampleformat");
    }
    catch (const UsageError&)
    {
    }
    if (code < 0 || code >= Zentro::kSampleFormatCount)
        throw UsageError("--sampleformat: '" + text +
                         "' is not none, s8, u8, s16, u16, s32, u32, f32, f64 or a code 0-10");
    return static_cast<int32_t>(code);
}

} // namespace

// ApplyTimelineOptions looks the options up by these same names, so a name changed here must
// change there too.
void AddTimelineOptions(OptionParser& parser)
{
    parser.Add("mode", "M", "0 video and audio, 1 video only, 2 audio only");
    parser.Add("size", "WxH", "output frame size (0x0: the first clip's)");
    parser.Add("pix-fmt", "CODE", "output pixel format code (-1: each clip's own)");
    parser.Add("fps", "RATE",
               "output frame rate, 0 to 160, e.g. 25, 29.97 or 30000/1001 (0: the first clip's)");
    parser.Add("samplerate", "HZ", "output sample rate (0: the first clip's)");
    parser.Add("channels", "N", "output channel count (0: the first clip's)");
    parser.Add("sampleformat", "FORMAT",
               "output sample format: s8 u8 s16 u16 s32 u32 f32 f64 or a code 0-10 (0: no "
               "conversion; with --samplerate and --channels crix chooses s16)");
    parser.Add("big-endian", "", "output samples in big-endian byte order");
    parser.Add("little-endian", "", "output samples in little-endian byte order (default)");
    parser.Add("replace-audio", "SOURCE", "audio track replacing the whole timeline's audio");
    parser.Add("replace-audio-importer", "NAME", "host importer for --replace-audio");
    parser.Add("replace-audio-loop", "", "repeat the replacement audio when it is shorter");
    parser.Add("no-replace-audio", "", "remove the timeline's replacement audio");
}

void ApplyTimelineOptions(const OptionParser& parser, Zentro::ICliprowTimeLine* timeline)
{
    if (parser.Has("mode"))
    {
        const int64_t mode = parser.GetInt("mode", 0);
        RequireEdit(timeline->SetMode(static_cast<int32_t>(mode)),
                    "--mode " + parser.GetString("mode"));
    }

    // SetVideoFormat writes size and pixel format together. With --pix-fmt alone, a stored
    // 1280x720 is read here and written back unchanged. The frame rate has its own setter and is
    // not asked for.
    int32_t width = 0;
    int32_t height = 0;
    int32_t pix_fmt = -1;
    timeline->GetVideoFormat(&width, &height, &pix_fmt, nullptr);
    if (parser.Has("size"))
    {
        std::vector<int64_t> size = ParseIntList(parser.GetString("size"), 'x', 2, "--size");
        width = ToU16(size[0], "--size");
        height = ToU16(size[1], "--size");
    }
    if (parser.Has("pix-fmt"))
        pix_fmt = static_cast<int32_t>(parser.GetInt("pix-fmt", -1));
    if (parser.Has("size") || parser.Has("pix-fmt"))
        RequireEdit(timeline->SetVideoFormat(static_cast<uint16_t>(width),
                                             static_cast<uint16_t>(height), pix_fmt),
                    "--size/--pix-fmt");
    if (parser.Has("fps"))
        RequireEdit(timeline->SetFrameRate(ParseFrameRate(parser.GetString("fps"), "--fps")),
                    "--fps " + parser.GetString("fps"));

    // Read for the same reason: --channels alone must keep the stored rate, byte order and sample
    // format.
    int32_t rate = 0;
    int32_t channels = 0;
    uint8_t little_endian = 1;
    int32_t sample_format = 0;
    timeline->GetAudioFormat(&rate, &channels, &little_endian, &sample_format);
    const bool audio_given = parser.Has("samplerate") || parser.Has("channels") ||
                             parser.Has("sampleformat") || parser.Has("big-endian") ||
                             parser.Has("little-endian");
    // Checked before the audio format is written, as the two assignments further down would
    // otherwise let little-endian win.
    if (parser.Has("big-endian") && parser.Has("little-endian"))
        throw UsageError("--big-endian and --little-endian exclude each other");
    if (parser.Has("samplerate"))
        rate = ToU16(parser.GetInt("samplerate", 0), "--samplerate");
    if (parser.Has("channels"))
        channels = ToU16(parser.GetInt("channels", 0), "--channels");
    if (parser.Has("sampleformat"))
        sample_format = SampleFormatOption(parser.GetString("sampleformat"));
    // The plug-in converts the audio only when the rate, the channels and the sample format
    // are all set: a rate and channels alone would leave every clip's own format.
    if ((parser.Has("samplerate") || parser.Has("channels")) && !parser.Has("sampleformat") &&
        rate != 0 && channels != 0 && sample_format == Zentro::kSampleNone)
    {
        sample_format = Zentro::kSampleS16;
        Note("audio is converted to " + std::to_string(rate) + " Hz, " + std::to_string(channels) +
                 (channels == 1 ? " channel" : " channels") +
                 " only with a sample format; using s16 (code 3, signed 16-bit); --sampleformat "
                 "chooses another",
             stdout);
    }
    if (parser.Has("big-endian"))
        little_endian = 0;
    if (parser.Has("little-endian"))
        little_endian = 1;
    // Without an audio option the setter is not called at all. The casts lose nothing from
    // --samplerate and --channels, which went through ToU16.
    if (audio_given)
        RequireEdit(timeline->SetAudioFormat(static_cast<uint16_t>(rate),
                                             static_cast<uint16_t>(channels), little_endian,
                                             sample_format),
                    "audio format");

    if (parser.Has("no-replace-audio") && parser.Has("replace-audio"))
        throw UsageError("--replace-audio and --no-replace-audio exclude each other");
    // A null source takes the replacement track away.
    if (parser.Has("no-replace-audio"))
        timeline->SetReplaceAudio(nullptr, nullptr, 0);
    if (parser.Has("replace-audio"))
        timeline->SetReplaceAudio(parser.GetString("replace-audio").c_str(),
                                  parser.GetString("replace-audio-importer").c_str(),
                                  parser.Has("replace-audio-loop") ? 1 : 0);
}

} // namespace Crix
