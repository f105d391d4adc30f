// Movies and stream descriptions of a container.
#include "host/services/movie_catalog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C"
{
#include <libavutil/dict.h>
}

#include "host/zentro/host_error.h"
#include "host/zentro/media_input.h"
#include "host/zentro/picture_limits.h"
#include "host/zentro/picture_turn.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

// Uses malloc because ResetMovieInfo later frees the text. Null stays null.
char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (!copy)
        Zentro::RaiseHostError(Zentro::kErrNoMemory, "No enough memory");
    std::strcpy(copy, text);
    return copy;
}

// "HH:MM:SS.fraction" as Matroska writes per-track durations; negative when unreadable.
double ParseClockText(const char* text)
{
    int h = 0, m = 0;
    double s = 0.0;
    // All three parts must be read: "00:01:30.5" gives 90.5, while "90.5" alone gives -1.
    if (!text || std::sscanf(text, "%d:%d:%lf", &h, &m, &s) != 3)
        return -1.0;
    return h * 3600.0 + m * 60.0 + s;
}

// Subtitles do not move the origin. With video starting at 10 s and audio at 9.98 s it is 9980000,
// and the video keeps its offset of 0.02 s.
void ComputeOrigin(const AVFormatContext* input, MovieEntry* movie)
{
    int64_t origin = std::numeric_limits<int64_t>::max();
    for (int32_t index : movie->streams)
    {
        const AVStream* st = input->streams[index];
        const uint32_t kind = StreamKind(st);
        if ((kind == Zentro::kStreamVideo || kind == Zentro::kStreamAudio) &&
            st->start_time != AV_NOPTS_VALUE)
        {
            // Streams count in their own time bases, so starts compare only after rescaling:
            // 900000 in units of 1/90000 s becomes 10000000.
            const int64_t start = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
            origin = std::min(origin, start);
        }
    }
    // The maximum is still there when no video or audio stream gives a start time; the container's
    // start, or else 0, takes its place.
    if (origin == std::numeric_limits<int64_t>::max())
        origin = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    movie->origin_us = origin;
}

// The longest length a stream may report: every timeline computation counts milliseconds up to
// INT32_MAX. A header claiming more (a damaged or hostile file) reads as this much; the stream
// still ends where its data does.
constexpr double kLongestStreamSeconds = double(std::numeric_limits<int32_t>::max()) / 1000.0;

// NaN, infinite, zero and negative lengths all become 0, the value that stands for an unknown
// length.
double BoundedLength(double seconds)
{
    return std::isfinite(seconds) && seconds > 0.0 ? std::min(seconds, kLongestStreamSeconds) : 0.0;
}

// Where a stream ends, in seconds on the container's clock; negative when unknown. Containers
// store this differently: a stream's duration counts from its own start, Matroska's DURATION
// tag and its segment duration are end times, every other container's duration counts from its
// first timestamp.
double EndSeconds(const AVFormatContext* input, const AVStream* st)
{
    const double container_start = input->start_time != AV_NOPTS_VALUE
                                       ? static_cast<double>(input->start_time) / AV_TIME_BASE
                                       : 0.0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    {
        // A stream that starts at 10 s and lasts 5 s ends at 15 s. Without a start time of its own
        // it is taken to begin with the container.
        const double start = st->start_time != AV_NOPTS_VALUE
                                 ? static_cast<double>(st->start_time) * av_q2d(st->time_base)
                                 : container_start;
        return start + static_cast<double>(st->duration) * av_q2d(st->time_base);
    }
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
    const double tagged = tag ? ParseClockText(tag->value) : -1.0;
    // An unreadable or zero tag falls through to the container's duration.
    if (tagged > 0.0)
        return tagged;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
    {
        // Only the first 8 characters are compared, because libavformat names this demuxer by a
        // list, "matroska,webm".
        const bool matroska = input->iformat && input->iformat->name &&
                              std::strncmp(input->iformat->name, "matroska", 8) == 0;
        return (matroska ? 0.0 : container_start) +
               static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    return -1.0;
}

// Copies everything the catalog later reports, so nothing in the result points into the container.
// Fields that do not apply to the stream's kind keep their zeros.
StreamFacts FactsOf(const AVFormatContext* input, const AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    StreamFacts facts;
    facts.kind = StreamKind(st);
    const char* codec = avcodec_get_name(par->codec_id);
    facts.codec_name = codec ? codec : "";
    facts.end_s = EndSeconds(input, st);
    if (facts.kind == Zentro::kStreamVideo)
    {
        // The picture as it is displayed: a display matrix's quarter turns swap the sides.
        size_t matrix_size = 0;
        const uint8_t* matrix =
            av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &matrix_size);
        // The matrix is nine 32-bit integers; shorter side data is ignored and the picture counts
        // as not turned.
        if (matrix && matrix_size >= 9 * sizeof(int32_t))
            facts.quarter_turns =
                Zentro::DisplayQuarterTurns(reinterpret_cast<const int32_t*>(matrix));
        // Comparing with 0 rather than 1 also catches a negative odd number of turns, whose
        // remainder is -1.
        const bool sideways = facts.quarter_turns % 2 != 0;
        facts.width = static_cast<uint32_t>(sideways ? par->height : par->width);
        facts.height = static_cast<uint32_t>(sideways ? par->width : par->height);
        // The average rate comes first and r_frame_rate only stands in for it. If neither is
        // usable, both rate fields stay 0.
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
        {
            facts.rate_den = static_cast<uint32_t>(rate.den);
            facts.rate_num = static_cast<uint32_t>(rate.num);
        }
        // Display aspect ratio in thousandths (4:3 is 1333), turned with the picture.
        AVRational sar =
            par->sample_aspect_ratio.num > 0 ? par->sample_aspect_ratio : AVRational{1, 1};
        // The shape of a pixel turns with the picture. A 1440x1080 picture with 4:3 pixels, shown
        // sideways, is 1080x1440 with 3:4 pixels: 1080 * 3 * 1000 / (1440 * 4) is 562.5, rounded
        // to 563.
        if (sideways)
            sar = AVRational{sar.den, sar.num};
        // An unknown height of 0 would make the divisor 0, so the aspect then stays 0.
        if (facts.height > 0)
            facts.aspect =
                static_cast<uint32_t>(av_rescale(static_cast<int64_t>(facts.width) * sar.num, 1000,
                                                 static_cast<int64_t>(facts.height) * sar.den));
    }
    else if (facts.kind == Zentro::kStreamAudio)
    {
        facts.sample_rate = static_cast<uint32_t>(par->sample_rate);
        facts.channels = static_cast<uint32_t>(par->ch_layout.nb_channels);
    }
    return facts;
}

} // namespace

InputPtr OpenInput(const std::string& target, const Zentro::MediaInputRules& rules,
                   const AVInputFormat* demuxer)
{
    AVFormatContext* raw = nullptr;
    const int ret = Zentro::OpenMediaInput(&raw, target, rules, demuxer);
    if (ret < 0)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "can not open %s: %s", target.c_str(),
                               Zentro::FFErrorText(ret).c_str());
    // Ownership passes to input at once, so that the raises below still close the container.
    InputPtr input(raw);
    const int info = Zentro::FindStreamInfoWithinLimits(input.get());
    if (info < 0)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "can not probe %s: %s", target.c_str(),
                               Zentro::FFErrorText(info).c_str());
    // Callers rely on this check when they read streams[0] without a test of their own.
    if (input->nb_streams == 0)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "%s holds no stream", target.c_str());
    return input;
}

uint32_t StreamKind(const AVStream* stream)
{
    switch (stream->codecpar->codec_type)
    {
    case AVMEDIA_TYPE_VIDEO:
        // Cover art comes as a video stream; mapping it to kStreamNone keeps it out of every movie
        // and out of the origin.
        return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? Zentro::kStreamNone
                                                                   : Zentro::kStreamVideo;
    case AVMEDIA_TYPE_AUDIO:
        return Zentro::kStreamAudio;
    case AVMEDIA_TYPE_SUBTITLE:
        return Zentro::kStreamSubtitle;
    default:
        return Zentro::kStreamNone;
    }
}

CMovieCatalog::CMovieCatalog(const AVFormatContext* input)
    : format_name_(input->iformat && input->iformat->name ? input->iformat->name : "")
{
    streams_.reserve(input->nb_streams);
    // Streams that are not reported get an entry too, so that a position in streams_ equals the
    // container's stream index. This has to come before the programs, which look up the kinds
    // here.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        streams_.push_back(FactsOf(input, input->streams[i]));
    for (unsigned p = 0; p < input->nb_programs; ++p)
    {
        const AVProgram* program = input->programs[p];
        MovieEntry movie;
        movie.id = program->id;
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        {
            const unsigned index = program->stream_index[k];
            if (index < streams_.size() && streams_[index].kind != Zentro::kStreamNone)
                movie.streams.push_back(static_cast<int32_t>(index));
        }
        // A program with none of its streams reported makes no movie.
        if (!movie.streams.empty())
            movies_.push_back(movie);
    }
    // Guarantees at least one movie, which Find needs for front(). Its stream list can still be
    // empty, when no stream has a reported kind.
    if (movies_.empty())
    {
        MovieEntry movie;
        for (size_t i = 0; i < streams_.size(); ++i)
            if (streams_[i].kind != Zentro::kStreamNone)
                movie.streams.push_back(static_cast<int32_t>(i));
        movies_.push_back(movie);
    }
    // Comes last because an origin depends on the movie's complete stream list; two programs of
    // one container can have different origins.
    for (MovieEntry& movie : movies_)
        ComputeOrigin(input, &movie);
}

const MovieEntry* CMovieCatalog::Find(int32_t movie_id) const
{
    if (movie_id == Zentro::kStreamNotChosen)
        return &movies_.front();
    // If two programs share an id, the first one is found.
    for (const MovieEntry& movie : movies_)
        if (movie.id == movie_id)
            return &movie;
    return nullptr;
}

int32_t CMovieCatalog::FirstStreamOfKind(const MovieEntry& movie, uint32_t kind) const
{
    // First means first in the movie's own list, which for a program follows the program's order
    // and not necessarily the container's.
    for (int32_t index : movie.streams)
        if (streams_[index].kind == kind)
            return index;
    return Zentro::kStreamOff;
}

bool CMovieCatalog::HasStream(const MovieEntry& movie, int32_t id, uint32_t kind) const
{
    // The id is looked for in the movie before streams_ is indexed, so an id out of range just
    // gives false, as does a stream that belongs to another program only.
    for (int32_t index : movie.streams)
        if (index == id)
            return streams_[index].kind == kind;
    return false;
}

int CMovieCatalog::QuarterTurns(int32_t index) const
{
    // at() throws std::out_of_range for an index the container does not have, negative ones
    // included.
    return streams_.at(static_cast<size_t>(index)).quarter_turns;
}

double CMovieCatalog::StreamDurationSeconds(const MovieEntry& movie, int32_t index) const
{
    const double end = streams_.at(static_cast<size_t>(index)).end_s;
    if (end < 0.0)
        return 0.0;
    // The end is on the container's clock, so the origin is taken off: an end at 15 s with an
    // origin of 10000000 gives 5 s. A stream that ends before the origin gives 0.
    return BoundedLength(end - static_cast<double>(movie.origin_us) / AV_TIME_BASE);
}

// Earlier contents of info are overwritten without being freed, and stream_count goes on from its
// old value, hence the need for a zeroed or reset record.
void CMovieCatalog::Describe(const MovieEntry& movie, Zentro::AVMovieInfo* info) const
{
    info->movie_id = movie.id;
    info->format_name = CopyText(format_name_.c_str());
    info->streams = static_cast<Zentro::AVStreamInfo*>(
        std::calloc(movie.streams.size(), sizeof(Zentro::AVStreamInfo)));
    if (!info->streams)
        Zentro::RaiseHostError(Zentro::kErrNoMemory, "No enough memory");
    for (int32_t index : movie.streams)
    {
        const StreamFacts& facts = streams_[index];
        // The count grows before the entry's text is copied. If CopyText raises, info counts just
        // the entries begun, and calloc has left the missing text null, so ResetMovieInfo can
        // still release the rest.
        Zentro::AVStreamInfo& s = info->streams[info->stream_count++];
        s.kind = facts.kind;
        s.id = index;
        s.codec_name = CopyText(facts.codec_name.c_str());
        // Measured from this movie's origin, so a stream shared by two programs can have a
        // different length in each.
        s.duration = StreamDurationSeconds(movie, index);
        s.width = facts.width;
        s.height = facts.height;
        s.rate_num = facts.rate_num;
        s.rate_den = facts.rate_den;
        s.aspect = facts.aspect;
        s.sample_rate = facts.sample_rate;
        s.channels = facts.channels;
    }
}

} // namespace HostServices
