/*
 * Learns what a media file holds by opening it with FFmpeg and copying a few properties of its
 * streams into a MediaFacts. Probe resets the facts, opens the input and reads its stream
 * information, then takes the video, the sound, the length and the start timecode in that order.
 * The timecode comes last because it is counted in frames of the rate found for the video stream,
 * so a file without a usable rate reports none. A false result means the file could not be opened
 * or its streams could not be read.
 */
#include "tools/crix/interchange_media.h"

#include <exception>

#include "host/services/importer_probe.h"
#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "host/zentro/media_input.h"
#include "host/zentro/picture_limits.h"
#include "interchange/timecode.h"

namespace Crix
{

namespace
{

// The container's own tag wins over those of the streams, which are searched in order. The text
// belongs to the input's metadata, so it must be copied before the input is closed.
const char* TimecodeTag(const AVFormatContext* input)
{
    if (const AVDictionaryEntry* e = av_dict_get(input->metadata, "timecode", nullptr, 0))
        return e->value;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (const AVDictionaryEntry* e =
                av_dict_get(input->streams[i]->metadata, "timecode", nullptr, 0))
            return e->value;
    return nullptr;
}

// The average rate is preferred, and r_frame_rate stands in when the average is unknown (0/0). The
// signs are tested before the division, so a zero denominator never reaches it. A rate that cannot
// be used gives a default Rational, which the caller tests with IsPositive.
Interchange::Rational RateOf(const AVStream* stream)
{
    AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    Interchange::Rational result;
    if (rate.num <= 0 || rate.den <= 0 ||
        !Interchange::RateFromDouble(static_cast<double>(rate.num) / rate.den, &result))
        return Interchange::Rational();
    return result;
}

} // namespace

bool InterchangeMediaProbe::Probe(const std::string& path, Interchange::MediaFacts* facts)
{
    *facts = Interchange::MediaFacts();
    AVFormatContext* raw = nullptr;
    try
    {
        if (Zentro::OpenMediaInput(&raw, path, Zentro::MediaInputRules()) < 0)
            return false;
    }
    catch (const Zentro::CHostError&)
    {
        return false; // refused (a playlist, a FIFO, the network): no media to learn about
    }
    Zentro::InputPtr input(raw);
    if (Zentro::FindStreamInfoWithinLimits(input.get()) < 0)
        return false;
    // A file the host plays with its ImageImporter, chosen by its content: a still of any
    // length.
    try
    {
        facts->is_still = HostServices::ChooseImporterForFile(path) == "ImageImporter";
    }
    catch (const std::exception&)
    {
        // Failing to choose an importer does not fail the probe; the streams are still reported.
        facts->is_still = false;
    }
    const AVStream* video = nullptr;
    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        // Cover art in a sound file is stored as a video stream with the attached-picture
        // disposition; without this test a song with a cover would count as video. Later video
        // streams are ignored.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && !video &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
        {
            video = stream;
            facts->has_video = true;
            facts->width = static_cast<uint32_t>(p->width > 0 ? p->width : 0);
            facts->height = static_cast<uint32_t>(p->height > 0 ? p->height : 0);
            facts->rate = RateOf(stream);
        }
        else if (p->codec_type == AVMEDIA_TYPE_AUDIO && !facts->has_audio)
        {
            facts->has_audio = true;
            facts->samplerate = static_cast<uint32_t>(p->sample_rate > 0 ? p->sample_rate : 0);
            facts->channels =
                static_cast<uint32_t>(p->ch_layout.nb_channels > 0 ? p->ch_layout.nb_channels : 0);
        }
    }
    // FFmpeg gives the length in units of 1/AV_TIME_BASE second: 2500000 becomes 2.5 seconds. An
    // unknown length leaves the default.
    if (input->duration > 0 && input->duration != AV_NOPTS_VALUE)
        facts->duration = Interchange::Rational(input->duration, AV_TIME_BASE);
    if (const char* tag = TimecodeTag(input.get()))
    {
        Interchange::TimecodeFormat format;
        const std::string text = tag;
        // A semicolon in the text marks drop-frame counting, as in 01:00:00;00.
        const bool drop = text.find(';') != std::string::npos;
        int64_t frame = 0;
        if (facts->rate.IsPositive() && Interchange::TimecodeFormatOf(facts->rate, drop, &format) &&
            Interchange::ParseTimecode(text, format, &frame))
        {
            facts->has_timecode = true;
            facts->timecode = text;
            // The frame count becomes seconds: 01:00:00:00 at 25 fps is frame 90000, and 90000 /
            // 25 = 3600.
            facts->timecode_start = Interchange::Rational(frame) / facts->rate;
        }
    }
    return true;
}

} // namespace Crix
