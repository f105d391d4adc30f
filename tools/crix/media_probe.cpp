/*
 * Reads one media file twice, first through libavformat and then through the reference host, and
 * gathers both readings in a MediaProbe. ProbeMedia fills it: Describe turns libavformat's streams
 * into plain values, and AskHost records what the host makes of the same path. A failure in the
 * libavformat half is thrown as a CommandError, while a refusal by the host is an ordinary result
 * kept in HostView. ProbeText and ProbeJson only read the finished MediaProbe. Unknown values
 * travel as -1, 0 or an empty string, and each writer decides how to show them.
 */
#include "tools/crix/media_probe.h"

#include <cinttypes>
#include <cstdio>

#include <sys/stat.h>

#include "host/services/host_settings.h"
#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "host/zentro/media_input.h"
#include "host/zentro/picture_limits.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/json_writer.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

namespace Crix
{

namespace
{

// AV_NOPTS_VALUE has to be caught before rescaling, since it is an ordinary int64_t bit pattern
// and would come out as a huge negative time. With a time base of 1/90000, 180000 ticks give 2000
// ms.
int64_t Ms(int64_t value, AVRational time_base)
{
    return value == AV_NOPTS_VALUE ? -1 : av_rescale_q(value, time_base, AVRational{1, 1000});
}

// The result is more than a label: ProbeText and ProbeJson compare it with "video" and "audio" to
// choose which fields to write. libavutil gives null for a type it has no name for.
std::string KindName(AVMediaType type)
{
    const char* name = av_get_media_type_string(type);
    return name ? name : "unknown";
}

// Copies what it needs into the result's own strings and numbers, so that the ProbedStream stays
// valid after ProbeMedia closes the input. Fields of the other media type keep their defaults.
ProbedStream Describe(const AVStream* stream)
{
    const AVCodecParameters* par = stream->codecpar;
    ProbedStream s;
    s.index = stream->index;
    s.kind = KindName(par->codec_type);
    s.codec = avcodec_get_name(par->codec_id);
    // Null here means that libavcodec has no name for the profile, and the field stays empty.
    if (const char* profile = avcodec_profile_name(par->codec_id, par->profile))
        s.profile = profile;
    s.duration_ms = Ms(stream->duration, stream->time_base);
    // An unknown start (-1 from Ms) and a negative one both become 0, so a stream starting at -23
    // ms is reported as starting at 0.
    s.start_ms = std::max<int64_t>(0, Ms(stream->start_time, stream->time_base));
    s.bit_rate = par->bit_rate;
    // "und" is the ISO 639-2 code for an undetermined language, so it is treated like a missing
    // tag.
    const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0);
    if (language && std::string(language->value) != "und")
        s.language = language->value;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
    {
        s.width = par->width;
        s.height = par->height;
        // The format is a plain int in AVCodecParameters, -1 when unknown; the lookup then gives
        // null and pix_fmt stays empty.
        if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)))
            s.pix_fmt = name;
        // The average rate is preferred. A zero numerator means libavformat could not work one
        // out, and its guessed base rate is used instead.
        const AVRational rate =
            stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
        // Lowest terms, so 50/2 is stored as 25/1. If either part is not positive the rate stays
        // 0/0, which Rate prints as "no frame rate".
        if (rate.num > 0 && rate.den > 0)
            av_reduce(&s.rate_num, &s.rate_den, rate.num, rate.den, INT32_MAX);
        s.sar_num = par->sample_aspect_ratio.num;
        s.sar_den = par->sample_aspect_ratio.den;
        // A display matrix is nine 32-bit values, 36 bytes; shorter side data is ignored, because
        // the angle calculation would read past its end.
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size >= 9 * sizeof(int32_t))
        {
            // av_display_rotation_get gives the counter-clockwise angle; players turn the
            // picture the other way round.
            const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
            // The angle is computed in floating point from fixed-point entries, so it is rounded
            // to a whole degree instead of being cut off.
            const int degrees = static_cast<int>(std::lround(angle));
            // The remainder keeps the sign of its left operand, so 360 is added and the remainder
            // taken again to land in 0..359: -90 becomes 270, and 180 stays 180.
            s.rotation = ((degrees % 360) + 360) % 360;
        }
        s.still = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    }
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
    {
        s.sample_rate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        // A description longer than the buffer is cut to fit; a negative result is an error and
        // leaves channel_layout empty.
        char layout[64];
        if (av_channel_layout_describe(&par->ch_layout, layout, sizeof(layout)) > 0)
            s.channel_layout = layout;
        if (const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format)))
            s.sample_fmt = name;
    }
    return s;
}

// Uses the same words as KindName for video and audio, since the writers test host streams against
// those strings too. Any other kind keeps its number in the text.
std::string HostKind(uint32_t kind)
{
    return kind == Zentro::kStreamVideo      ? "video"
           : kind == Zentro::kStreamAudio    ? "audio"
           : kind == Zentro::kStreamSubtitle ? "subtitle"
                                             : "kind " + std::to_string(kind);
}

// Asks two separate questions: how the importer describes the file, and what OpenSource would play
// from it by default. A null from either is turned into a code and message in the view, not
// thrown, so the libavformat half of the probe still gets reported.
HostView AskHost(HostSession& session, const std::string& path)
{
    HostView view;
    QuietHost quiet;
    // Drops an error left by an earlier host call, which would otherwise be taken for the reason
    // of a failure below.
    ClearErrorObject();
    Zentro::BoundaryPtr<Zentro::IAVImporter> importer(
        session.Host()->CreateImporterByFile(path.c_str()));
    if (!importer)
    {
        // The host may return null without setting an error, so a general code and text stand in.
        // This keeps a failed view from carrying code 0.
        view.code = ErrorObjectCode() ? ErrorObjectCode() : Zentro::kErrHostOpenFailed;
        view.message = ErrorObjectCode() ? ErrorObjectMessage() : "no importer opens it";
        ClearErrorObject();
        return view;
    }
    if (const Zentro::AVImporterInfo* info = importer->GetImporterInfo())
        view.importer = info->name ? info->name : "";
    for (uint32_t m = 0; m < importer->GetMovieCount(); ++m)
    {
        // A movie without info is skipped, so the view can hold fewer movies than GetMovieCount
        // reports; movie_id, not the position, identifies an entry.
        const Zentro::AVMovieInfo* movie = importer->GetMovieInfo(m);
        if (!movie)
            continue;
        HostMovie described;
        described.movie_id = movie->movie_id;
        for (uint32_t i = 0; movie->streams && i < movie->stream_count; ++i)
        {
            const Zentro::AVStreamInfo& info = movie->streams[i];
            HostStream stream;
            stream.kind = HostKind(info.kind);
            stream.id = info.id;
            stream.codec = info.codec_name ? info.codec_name : "";
            stream.width = info.width;
            stream.height = info.height;
            int num = 0;
            int den = 0;
            // av_reduce hands back signed ints, so parts above INT32_MAX are left as 0/0. This
            // also keeps the casts to int in ProbeText in range. 60000/2002 is stored as
            // 30000/1001.
            if (info.rate_den && info.rate_num <= INT32_MAX && info.rate_den <= INT32_MAX &&
                av_reduce(&num, &den, info.rate_num, info.rate_den, INT32_MAX))
            {
                stream.rate_num = static_cast<uint32_t>(num);
                stream.rate_den = static_cast<uint32_t>(den);
            }
            stream.sample_rate = info.sample_rate;
            stream.channels = info.channels;
            // The host gives seconds as a fraction, so 2.5 becomes 2500 ms.
            stream.duration_ms = std::llround(info.duration * 1000.0);
            described.streams.push_back(stream);
        }
        view.movies.push_back(described);
    }
    // OpenSource writes the default stream ids straight into the view. It is asked even though the
    // importer has already opened, because being able to describe a file does not settle whether
    // it plays.
    int32_t first = 0;
    Zentro::BoundaryPtr<Zentro::IAVSource> source(session.Host()->OpenSource(
        path.c_str(), "", &first, &view.video_id, &view.audio_id, nullptr));
    if (!source)
    {
        view.code = ErrorObjectCode() ? ErrorObjectCode() : Zentro::kErrHostOpenFailed;
        view.message = ErrorObjectCode() ? ErrorObjectMessage() : "the host plays nothing of it";
        // The ids were handed out by pointer and may have been written before the failure, so they
        // are set back to "none".
        view.video_id = -1;
        view.audio_id = -1;
    }
    else
        view.opens = true;
    // Leaves no error behind for whoever looks at the error object next.
    ClearErrorObject();
    return view;
}

// Negative stands for the unknown length that Ms returns; 1500 gives "1.500 s".
std::string Seconds(int64_t ms)
{
    if (ms < 0)
        return "unknown length";
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f s", ms / 1000.0);
    return text;
}

// The three decimals are trimmed, then a bare point: 25/1 goes "25.000", "25.", "25", and
// 30000/1001 gives "29.97 fps (30000/1001)". The point is always printed, so trimming cannot eat
// the zeros of 100.
std::string Rate(int num, int den)
{
    if (num <= 0 || den <= 0)
        return "no frame rate";
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(num) / den);
    std::string fps = text;
    fps.erase(fps.find_last_not_of('0') + 1);
    if (fps.back() == '.')
        fps.pop_back();
    return fps + " fps (" + std::to_string(num) + "/" + std::to_string(den) + ")";
}

} // namespace

std::string ChannelCount(uint32_t count)
{
    return std::to_string(count) + (count == 1 ? " channel" : " channels");
}

// Works in a fixed order: open, read the streams, copy everything out, close, and only then ask
// the host.
MediaProbe ProbeMedia(HostSession& session, const std::string& path)
{
    MediaProbe probe;
    probe.path = path;
    struct stat st;
    // A failed stat is not an error here; size_bytes stays -1 and ProbeText leaves the size out.
    if (stat(path.c_str(), &st) == 0)
        probe.size_bytes = st.st_size;
    AVFormatContext* raw = nullptr;
    int opened = 0;
    // Opening can fail in two ways: a CHostError, whose own code is passed on, or a negative
    // FFmpeg result, which is reported as kErrHostOpenFailed with FFmpeg's text.
    try
    {
        opened =
            Zentro::OpenMediaInput(&raw, path, HostServices::InputRulesOf(&session.Settings()));
    }
    catch (const Zentro::CHostError& error)
    {
        throw CommandError(error.Code(),
                           "cannot open " + path + " as media (" + error.what() + ")");
    }
    if (opened < 0)
        throw CommandError(Zentro::kErrHostOpenFailed,
                           "cannot open " + path + " as media: " + Zentro::FFErrorText(opened));
    // Owns the context from here on, so the throw below still closes it. raw stays usable only
    // until input is reset.
    Zentro::InputPtr input(raw);
    const int found = Zentro::FindStreamInfoWithinLimits(raw);
    // A container that opens but holds no streams counts as a failure too, with "none" as the
    // reason.
    if (found < 0 || raw->nb_streams == 0)
        throw CommandError(Zentro::kErrHostOpenFailed,
                           "cannot read the streams of " + path +
                               (found < 0 ? ": " + Zentro::FFErrorText(found) : ": none"));
    probe.format = raw->iformat->name;
    probe.format_long = raw->iformat->long_name ? raw->iformat->long_name : "";
    // The container's own times are in units of 1/AV_TIME_BASE second, not in a stream's time
    // base: 2500000 gives 2500 ms.
    probe.duration_ms = Ms(raw->duration, AVRational{1, AV_TIME_BASE});
    probe.start_ms = std::max<int64_t>(0, Ms(raw->start_time, AVRational{1, AV_TIME_BASE}));
    probe.bit_rate = raw->bit_rate;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        probe.streams.push_back(Describe(raw->streams[i]));
    // Closes libavformat's handle before the host opens the same path. raw and its streams must
    // not be touched after this.
    input.reset();
    probe.host = AskHost(session, path);
    return probe;
}

// Writes one line for the file, one for the format, one per stream, then the host's answer and its
// streams. Values that are unknown or say nothing are mostly left out, where ProbeJson writes them
// as they are.
std::string ProbeText(const MediaProbe& p)
{
    std::string out = "file     " + p.path + "\n";
    out += "format   " + p.format + (p.format_long.empty() ? "" : " (" + p.format_long + ")");
    out += ", " + Seconds(p.duration_ms);
    if (p.start_ms > 0)
        out += " from " + Seconds(p.start_ms);
    if (p.size_bytes >= 0)
        out += ", " + std::to_string(p.size_bytes) + " bytes";
    // Whole kilobits, rounded down: 128999 prints as 128 kb/s.
    if (p.bit_rate > 0)
        out += ", " + std::to_string(p.bit_rate / 1000) + " kb/s";
    out += "\n";
    for (const ProbedStream& s : p.streams)
    {
        out += "stream " + std::to_string(s.index) + " " + s.kind + " " + s.codec;
        if (!s.profile.empty())
            out += " (" + s.profile + ")";
        if (s.kind == "video")
        {
            out += ", " + std::to_string(s.width) + "x" + std::to_string(s.height);
            if (!s.pix_fmt.empty())
                out += ", " + s.pix_fmt;
            out +=
                ", " + (s.still ? std::string("attached picture") : Rate(s.rate_num, s.rate_den));
            // An unknown ratio (0) and square pixels (1:1) are both left out.
            if (s.sar_num > 0 && s.sar_den > 0 && s.sar_num != s.sar_den)
                out += ", SAR " + std::to_string(s.sar_num) + ":" + std::to_string(s.sar_den);
            if (s.rotation)
                out += ", rotation " + std::to_string(s.rotation);
        }
        if (s.kind == "audio")
        {
            out += ", " + std::to_string(s.sample_rate) + " Hz, " + ChannelCount(s.channels);
            if (!s.channel_layout.empty())
                out += " (" + s.channel_layout + ")";
            if (!s.sample_fmt.empty())
                out += ", " + s.sample_fmt;
        }
        if (!s.language.empty())
            out += ", " + s.language;
        out += ", " + Seconds(s.duration_ms);
        if (s.start_ms > 0)
            out += " from " + Seconds(s.start_ms);
        out += "\n";
    }
    const HostView& h = p.host;
    out += "host     " + (h.importer.empty() ? std::string("no importer") : h.importer);
    if (h.opens)
    {
        out += ": plays ";
        out += h.video_id >= 0 ? "video stream " + std::to_string(h.video_id) : "no video";
        out +=
            h.audio_id >= 0 ? " and audio stream " + std::to_string(h.audio_id) : " and no audio";
        out += "\n";
    }
    else
        out += ": plays nothing: error " + std::to_string(h.code) + ": " + h.message + "\n";
    // Listed even when the host plays nothing, since the importer may have described streams
    // before OpenSource refused.
    for (const HostMovie& movie : h.movies)
        for (const HostStream& s : movie.streams)
        {
            out += "  movie " + std::to_string(movie.movie_id) + " " + s.kind + " id " +
                   std::to_string(s.id) + " " + s.codec;
            if (s.kind == "video")
                out += " " + std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                       Rate(static_cast<int>(s.rate_num), static_cast<int>(s.rate_den));
            if (s.kind == "audio")
                out += " " + std::to_string(s.sample_rate) + " Hz " + ChannelCount(s.channels);
            out += ", " + Seconds(s.duration_ms) + "\n";
        }
    return out;
}

// Base keys are present for every stream, with -1, 0 or "" for unknown values, so a reader must
// test for these. Keys that belong to video or audio appear only in streams of that kind.
std::string ProbeJson(const MediaProbe& p)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("file");
    json.String(p.path);
    json.Key("format");
    json.String(p.format);
    json.Key("format_long");
    json.String(p.format_long);
    json.Key("size_bytes");
    json.Int(p.size_bytes);
    json.Key("duration_ms");
    json.Int(p.duration_ms);
    json.Key("start_ms");
    json.Int(p.start_ms);
    json.Key("bit_rate");
    json.Int(p.bit_rate);
    json.Key("streams");
    json.BeginArray();
    for (const ProbedStream& s : p.streams)
    {
        json.BeginObject();
        json.Key("index");
        json.Int(s.index);
        json.Key("kind");
        json.String(s.kind);
        json.Key("codec");
        json.String(s.codec);
        json.Key("profile");
        json.String(s.profile);
        json.Key("duration_ms");
        json.Int(s.duration_ms);
        json.Key("start_ms");
        json.Int(s.start_ms);
        json.Key("bit_rate");
        json.Int(s.bit_rate);
        json.Key("language");
        json.String(s.language);
        if (s.kind == "video")
        {
            json.Key("width");
            json.Int(s.width);
            json.Key("height");
            json.Int(s.height);
            json.Key("pix_fmt");
            json.String(s.pix_fmt);
            json.Key("rate_num");
            json.Int(s.rate_num);
            json.Key("rate_den");
            json.Int(s.rate_den);
            json.Key("sar_num");
            json.Int(s.sar_num);
            json.Key("sar_den");
            json.Int(s.sar_den);
            json.Key("rotation");
            json.Int(s.rotation);
            json.Key("attached_picture");
            json.Bool(s.still);
        }
        if (s.kind == "audio")
        {
            json.Key("sample_rate");
            json.Int(s.sample_rate);
            json.Key("channels");
            json.Int(s.channels);
            json.Key("channel_layout");
            json.String(s.channel_layout);
            json.Key("sample_fmt");
            json.String(s.sample_fmt);
        }
        json.EndObject();
    }
    json.EndArray();
    const HostView& h = p.host;
    json.Key("host");
    json.BeginObject();
    json.Key("importer");
    json.String(h.importer);
    json.Key("opens");
    json.Bool(h.opens);
    // The error keys exist only when the host did not open the file; the ids that follow are
    // always written, -1 meaning none.
    if (!h.opens)
    {
        json.Key("error_code");
        json.Int(h.code);
        json.Key("error_message");
        json.String(h.message);
    }
    json.Key("video_id");
    json.Int(h.video_id);
    json.Key("audio_id");
    json.Int(h.audio_id);
    json.Key("movies");
    json.BeginArray();
    for (const HostMovie& movie : h.movies)
    {
        json.BeginObject();
        json.Key("movie_id");
        json.Int(movie.movie_id);
        json.Key("streams");
        json.BeginArray();
        for (const HostStream& s : movie.streams)
        {
            json.BeginObject();
            json.Key("kind");
            json.String(s.kind);
            json.Key("id");
            json.Int(s.id);
            json.Key("codec");
            json.String(s.codec);
            json.Key("duration_ms");
            json.Int(s.duration_ms);
            if (s.kind == "video")
            {
                json.Key("width");
                json.Int(s.width);
                json.Key("height");
                json.Int(s.height);
                json.Key("rate_num");
                json.Int(s.rate_num);
                json.Key("rate_den");
                json.Int(s.rate_den);
            }
            if (s.kind == "audio")
            {
                json.Key("sample_rate");
                json.Int(s.sample_rate);
                json.Key("channels");
                json.Int(s.channels);
            }
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.EndObject();
    return json.Text();
}

} // namespace Crix
