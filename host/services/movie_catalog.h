// CMovieCatalog: the movies of an opened container as the FFmpeg importer reports them. A
// container with programs has one movie per program (movie id = program id); one without has
// a single movie of id 0. A movie's streams are its video (attached pictures excluded), audio
// and subtitle streams; a stream id is the container's stream index. A video stream's size and
// aspect are its pictures' as they are displayed: a display matrix that turns them a quarter
// turn (a phone held upright) swaps width and height.
//
// Times of a movie count from its origin: the earliest start time of its video and audio
// streams, so that streams keep their offsets to each other. So do the lengths: a stream's is
// where it ends less the origin, whatever the container stores (an end time, a length from the
// stream's own start or from the container's), so that a clip whose timestamps start at 10 s or
// at an hour is as long as its pictures last.
//
// The catalog copies what it reports when it is made and keeps no reference to the container:
// the importer hands its opened container over to its first source and goes on answering from
// the catalog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C"
{
#include <libavformat/avformat.h>
}

#include "host/services/av_pointers.h"
#include "host/zentro/media_input.h"
#include "zentro/records.h"

namespace HostServices
{

struct MovieEntry
{
    int32_t id = 0;
    std::vector<int32_t> streams; // container stream indices
    int64_t origin_us = 0;        // in AV_TIME_BASE units
};

// An AVMovieInfo that is reset (its texts and lists freed) when the holder ends.
struct MovieInfoHolder
{
    Zentro::AVMovieInfo info{};
    MovieInfoHolder() = default;
    MovieInfoHolder(const MovieInfoHolder&) = delete;
    MovieInfoHolder& operator=(const MovieInfoHolder&) = delete;
    ~MovieInfoHolder() { Zentro::ResetMovieInfo(&info); }
};

// Opens (under rules, host/zentro/media_input.h; with demuxer when given, else the one its
// content shows) and probes a container; raises kErrHostOpenFailed with FFmpeg's text or the
// reason of a refusal.
InputPtr OpenInput(const std::string& target,
                   const Zentro::MediaInputRules& rules = Zentro::MediaInputRules(),
                   const AVInputFormat* demuxer = nullptr);

// Zentro stream kind of a container stream; kStreamNone for streams that are not reported.
uint32_t StreamKind(const AVStream* stream);

// What the catalog reports of one container stream.
struct StreamFacts
{
    uint32_t kind = 0; // Zentro stream kind, kStreamNone when not reported
    std::string codec_name;
    double end_s = -1.0; // where it ends on the container's clock, negative when unknown
    uint32_t width = 0, height = 0, rate_num = 0, rate_den = 0, aspect = 0;
    uint32_t sample_rate = 0, channels = 0;
    int quarter_turns = 0; // clockwise, that present the pictures as displayed
};

class CMovieCatalog
{
public:
    explicit CMovieCatalog(const AVFormatContext* input);

    size_t Count() const { return movies_.size(); }
    const MovieEntry& At(size_t index) const { return movies_.at(index); }
    // The movie of that id (-2: the first); null when absent.
    const MovieEntry* Find(int32_t movie_id) const;
    // The first stream of that kind in the movie; -1 when it has none.
    int32_t FirstStreamOfKind(const MovieEntry& movie, uint32_t kind) const;
    // Whether the movie has stream `id` and it is of that kind.
    bool HasStream(const MovieEntry& movie, int32_t id, uint32_t kind) const;

    // Fills info (which must be zeroed or reset) with the movie's description: texts and the
    // stream array malloc'ed, released with ResetMovieInfo.
    void Describe(const MovieEntry& movie, Zentro::AVMovieInfo* info) const;
    // Quarter turns clockwise that present a stream's pictures as they are displayed.
    int QuarterTurns(int32_t stream) const;
    // Length of a stream of the movie in seconds: from the movie's origin to the stream's end
    // (the stream's own duration, a Matroska DURATION tag, else the container's); 0 when
    // unknown.
    double StreamDurationSeconds(const MovieEntry& movie, int32_t stream) const;

private:
    std::string format_name_;
    std::vector<StreamFacts> streams_; // by container stream index
    std::vector<MovieEntry> movies_;
};

} // namespace HostServices
