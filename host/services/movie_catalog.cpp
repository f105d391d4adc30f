// Movies and stream descriptions of a container.
#include "host/services/movie_catalog.h"

#include <cstdlib>
#include <cstring>
#include <limits>

extern "C"
{
#include <libavutil/dict.h>
}

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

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
    if (!text || std::sscanf(text, "%d:%d:%lf", &h, &m, &s) != 3)
        return -1.0;
    return h * 3600.0 + m * 60.0 + s;
}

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
            const int64_t start = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
            origin = std::min(origin, start);
        }
    }
    if (origin == std::numeric_limits<int64_t>::max())
        origin = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    movie->origin_us = origin;
}

} // namespace

InputPtr OpenInput(const std::string& target)
{
    AVFormatContext* raw = nullptr;
    const int ret = avformat_open_input(&raw, target.c_str(), nullptr, nullptr);
    if (ret < 0)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "can not open %s: %s", target.c_str(),
                               Zentro::FFErrorText(ret).c_str());
    InputPtr input(raw);
    const int info = avformat_find_stream_info(input.get(), nullptr);
    if (info < 0)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "can not probe %s: %s", target.c_str(),
                               Zentro::FFErrorText(info).c_str());
    if (input->nb_streams == 0)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "%s holds no stream", target.c_str());
    return input;
}

uint32_t StreamKind(const AVStream* stream)
{
    switch (stream->codecpar->codec_type)
    {
    case AVMEDIA_TYPE_VIDEO:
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

CMovieCatalog::CMovieCatalog(const AVFormatContext* input) : input_(input)
{
    for (unsigned p = 0; p < input->nb_programs; ++p)
    {
        const AVProgram* program = input->programs[p];
        MovieEntry movie;
        movie.id = program->id;
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        {
            const unsigned index = program->stream_index[k];
            if (index < input->nb_streams &&
                StreamKind(input->streams[index]) != Zentro::kStreamNone)
                movie.streams.push_back(static_cast<int32_t>(index));
        }
        if (!movie.streams.empty())
            movies_.push_back(movie);
    }
    if (movies_.empty())
    {
        MovieEntry movie;
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (StreamKind(input->streams[i]) != Zentro::kStreamNone)
                movie.streams.push_back(static_cast<int32_t>(i));
        movies_.push_back(movie);
    }
    for (MovieEntry& movie : movies_)
        ComputeOrigin(input, &movie);
}

const MovieEntry* CMovieCatalog::Find(int32_t movie_id) const
{
    if (movie_id == Zentro::kStreamNotChosen)
        return &movies_.front();
    for (const MovieEntry& movie : movies_)
        if (movie.id == movie_id)
            return &movie;
    return nullptr;
}

int32_t CMovieCatalog::FirstStreamOfKind(const MovieEntry& movie, uint32_t kind) const
{
    for (int32_t index : movie.streams)
        if (StreamKind(input_->streams[index]) == kind)
            return index;
    return Zentro::kStreamOff;
}

bool CMovieCatalog::HasStream(const MovieEntry& movie, int32_t id, uint32_t kind) const
{
    for (int32_t index : movie.streams)
        if (index == id)
            return StreamKind(input_->streams[index]) == kind;
    return false;
}

double CMovieCatalog::StreamDurationSeconds(int32_t index) const
{
    const AVStream* st = input_->streams[index];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return static_cast<double>(st->duration) * av_q2d(st->time_base);
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
    const double tagged = tag ? ParseClockText(tag->value) : -1.0;
    if (tagged > 0.0)
        return tagged;
    if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0)
        return static_cast<double>(input_->duration) / AV_TIME_BASE;
    return 0.0;
}

void CMovieCatalog::Describe(const MovieEntry& movie, Zentro::AVMovieInfo* info) const
{
    info->movie_id = movie.id;
    info->format_name = CopyText(input_->iformat->name);
    info->streams = static_cast<Zentro::AVStreamInfo*>(
        std::calloc(movie.streams.size(), sizeof(Zentro::AVStreamInfo)));
    if (!info->streams)
        Zentro::RaiseHostError(Zentro::kErrNoMemory, "No enough memory");
    for (int32_t index : movie.streams)
    {
        const AVStream* st = input_->streams[index];
        const AVCodecParameters* par = st->codecpar;
        Zentro::AVStreamInfo& s = info->streams[info->stream_count++];
        s.kind = StreamKind(st);
        s.id = index;
        s.codec_name = CopyText(avcodec_get_name(par->codec_id));
        s.duration = StreamDurationSeconds(index);
        if (s.kind == Zentro::kStreamVideo)
        {
            s.width = static_cast<uint32_t>(par->width);
            s.height = static_cast<uint32_t>(par->height);
            AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            if (rate.num > 0 && rate.den > 0)
            {
                s.rate_den = static_cast<uint32_t>(rate.den);
                s.rate_num = static_cast<uint32_t>(rate.num);
            }
            // Display aspect ratio in thousandths (4:3 is 1333).
            AVRational sar =
                par->sample_aspect_ratio.num > 0 ? par->sample_aspect_ratio : AVRational{1, 1};
            if (par->height > 0)
                s.aspect = static_cast<uint32_t>(
                    av_rescale(static_cast<int64_t>(par->width) * sar.num, 1000,
                               static_cast<int64_t>(par->height) * sar.den));
        }
        else if (s.kind == Zentro::kStreamAudio)
        {
            s.sample_rate = static_cast<uint32_t>(par->sample_rate);
            s.channels = static_cast<uint32_t>(par->ch_layout.nb_channels);
        }
    }
}

} // namespace HostServices
