// Completing a timeline through the host: the sources' own properties for items whose file
// does not give them, replacement audio formats, the lengths of items to their end without one
// of their own (when the project is read, and for items edited since), and the shared
// replacement audio.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/base_exception.h"
#include "timeline/cliprow_timeline.h"
#include "utils/file_test.h"
#include "utils/source_url.h"

namespace Zentro
{

namespace
{

struct ReleaseObject
{
    template <typename T> void operator()(T* object) const { object->Release(); }
};
using ImporterPtr = std::unique_ptr<IAVImporter, ReleaseObject>;
using SourcePtr = std::unique_ptr<IAVSource, ReleaseObject>;

struct AudioFormat
{
    uint32_t samplerate = 0;
    uint32_t channels = 0;
};

// Stream durations are seconds in a double; the item keeps whole milliseconds. Values no
// 32-bit field holds (negative, not a number, beyond 49 days) are clamped rather than
// converted, which would be undefined. A length that is a whole number of milliseconds (96
// frames of 1001/24000 s: 4.004 s) may come as 4003.9999... after the multiplication; it is
// taken to the microsecond first, so that it does not lose its last millisecond.
uint32_t DurationMs(double seconds)
{
    const double ms = std::round(seconds * 1000000.0) / 1000.0;
    if (!(ms > 0.0))
        return 0;
    if (ms >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

// Opens a replacement audio source with its video switched off and reads the format of the
// audio stream the host chose. Returns false when the host opened nothing.
bool ProbeReplaceAudio(IAVHost* host, const std::string& source, const std::string& importer,
                       AudioFormat* format)
{
    CSourceUrl url(source);
    url.SetVideoStreamId(kStreamOff);
    int32_t first = -1, video_id = -1, audio_id = -1;
    AVMovieInfo* movie = nullptr;
    SourcePtr opened(
        host->OpenSource(url.Compose(), importer.c_str(), &first, &video_id, &audio_id, &movie));
    if (!opened)
        return false;
    if (audio_id != kStreamOff)
    {
        // The description belongs to the source: read it before the source goes.
        if (const AVStreamInfo* stream = FindStreamById(movie, audio_id))
        {
            format->samplerate = stream->sample_rate;
            format->channels = stream->channels;
        }
    }
    return true;
}

// What probing learnt of one file: the movies its importer described, kept as plain values
// (the stream texts are not needed), or that it could not be opened.
class ProbedFile
{
public:
    // Opens path through the host's importer-by-file service and copies its movies.
    ProbedFile(IAVHost* host, const std::string& path)
    {
        ImporterPtr importer(host->CreateImporterByFile(path.c_str()));
        if (!importer)
            return;
        opened_ = true;
        const uint32_t count = importer->GetMovieCount();
        for (uint32_t i = 0; i < count; ++i)
        {
            const AVMovieInfo* movie = importer->GetMovieInfo(i);
            Movie copy;
            copy.described = movie != nullptr;
            copy.movie_id = movie ? movie->movie_id : 0;
            for (uint32_t s = 0; movie && movie->streams && s < movie->stream_count; ++s)
            {
                AVStreamInfo stream = movie->streams[s];
                stream.text0 = stream.codec_name = stream.text20 = nullptr;
                copy.streams.push_back(stream);
            }
            movies_.push_back(std::move(copy));
        }
    }

    bool Opened() const { return opened_; }

    // The movie the string names, or the first one when it names none; null when there is
    // no such movie. The view stays valid while this object lives.
    const AVMovieInfo* ChooseMovie(int32_t movie_id)
    {
        for (Movie& movie : movies_)
        {
            if (movie_id == kStreamNotChosen && !movie.described)
                return nullptr; // the first movie has no description
            if (!movie.described || (movie_id != kStreamNotChosen && movie.movie_id != movie_id))
                continue;
            view_ = AVMovieInfo{};
            view_.movie_id = movie.movie_id;
            view_.stream_count = static_cast<uint32_t>(movie.streams.size());
            view_.streams = movie.streams.data();
            return &view_;
        }
        return nullptr;
    }

private:
    struct Movie
    {
        bool described = false;
        int32_t movie_id = 0;
        std::vector<AVStreamInfo> streams;
    };

    bool opened_ = false;
    std::vector<Movie> movies_;
    AVMovieInfo view_{};
};

// Files probed during one load, by path: items sharing a file open it once.
using ProbedFiles = std::map<std::string, ProbedFile>;

ProbedFile& OpenProbed(IAVHost* host, ProbedFiles& files, const std::string& path)
{
    auto found = files.find(path);
    if (found == files.end())
        found = files.emplace(path, ProbedFile(host, path)).first;
    return found->second;
}

// Whether an item whose file gives its source properties (and so is not probed) can play: its
// properties hold the stream the timeline plays, its description does not switch that stream
// off, and its file is there. A source named by a scheme (a URL) is taken as there; a name that
// is no file of its own is tried as the probe would try it.
bool StoredSourcePlays(IAVHost* host, ProbedFiles& files, int32_t mode, const std::string& source,
                       const SourceInfo& info)
{
    const CSourceUrl url(source);
    if (mode == kModeAudioOnly)
    {
        if (info.org_samplerate == 0 || url.GetAudioStreamId() == kStreamOff)
            return false;
    }
    else if (info.org_width == 0 || info.org_height == 0 || url.GetVideoStreamId() == kStreamOff)
    {
        return false;
    }
    if (!url.GetScheme().empty())
        return true;
    const std::string path = url.GetPath();
    {
        // The file test starts by clearing the thread's error object.
        const CThreadErrorKeeper keeper;
        if (KeltoBased::FileExists(path.c_str()))
            return true;
    }
    return OpenProbed(host, files, path).Opened();
}

// The length the item's source answers when it is opened as playing opens it: for an item to
// its end whose media has no length of its own (a still, whose host source goes on for as long
// as it is read and answers a default length), so that the timeline counts what plays. At most
// the longest time an item keeps; 0 when it does not open (the item then holds no share).
uint32_t OpenedLength(IAVHost* host, const CCliprowTimeLine& timeline, const TimeLineItem& item)
{
    // The host's reason is not the project's: nothing of the item plays.
    const CThreadErrorKeeper keeper;
    int32_t first = -1, video_id = -1, audio_id = -1;
    SourcePtr opened(host->OpenSource(timeline.PlayedSourceUrl(item, item.source).c_str(),
                                      item.source_importer.c_str(), &first, &video_id, &audio_id,
                                      nullptr));
    return opened ? std::min(opened->GetDuration(), kLongestTimeMs) : 0;
}

int32_t ChooseStream(int32_t named, const AVMovieInfo* movie, uint32_t kind)
{
    return named == kStreamNotChosen ? FindFirstStreamOfKind(movie, nullptr, kind) : named;
}

// Fills the item's SourceInfo from its source; false when the source cannot be opened.
bool ProbeItem(IAVHost* host, ProbedFiles& files, int32_t mode, const AudioFormat* shared_audio,
               const std::string& source, TimeLineItem* item)
{
    item->source_missing = false;
    item->replace_audio_missing = false;
    item->info = SourceInfo{};

    CSourceUrl url(source);
    if (mode == kModeAudioOnly)
        url.SetVideoStreamId(kStreamOff);
    else if (mode == kModeVideoOnly)
        url.SetAudioStreamId(kStreamOff);

    // Probing opens the file itself: source_importer names how to play it, not what it is.
    ProbedFile& file = OpenProbed(host, files, url.GetPath());
    if (!file.Opened())
        return false;

    const AVMovieInfo* movie = file.ChooseMovie(url.GetMovieId());
    const int32_t video_id = ChooseStream(url.GetVideoStreamId(), movie, kStreamVideo);
    const int32_t audio_id = ChooseStream(url.GetAudioStreamId(), movie, kStreamAudio);

    SourceInfo& info = item->info;
    if (video_id != kStreamOff)
    {
        if (const AVStreamInfo* video = FindStreamById(movie, video_id))
        {
            info.org_width = video->width;
            info.org_height = video->height;
            info.org_framerate = PackFrameRate(video->rate_den, video->rate_num);
            info.org_aspect = video->aspect;
            info.org_duration = DurationMs(video->duration);
        }
    }
    else if (mode == kModeAudioOnly)
    {
        // A frame-accurate item counts its end frame's duration, from the video's frame rate,
        // also where its pictures do not play.
        const int32_t named = CSourceUrl(source).GetVideoStreamId();
        if (named != kStreamOff)
            if (const AVStreamInfo* video =
                    FindStreamById(movie, ChooseStream(named, movie, kStreamVideo)))
                info.org_framerate = PackFrameRate(video->rate_den, video->rate_num);
    }
    if (shared_audio)
    {
        info.org_channels = shared_audio->channels;
        info.org_samplerate = shared_audio->samplerate;
    }
    else if (audio_id != kStreamOff)
    {
        if (const AVStreamInfo* audio = FindStreamById(movie, audio_id))
        {
            info.org_channels = audio->channels;
            info.org_samplerate = audio->sample_rate;
            // The length is that of what plays: the pictures where they play, else the sound
            // (in audio-only play, sound that outlasts the pictures is heard to its end).
            if (info.org_duration == 0)
                info.org_duration = DurationMs(audio->duration);
        }
    }
    // A source without the stream the timeline plays cannot play here (opening it fails the
    // same way): it is missing from the start, so it holds no share of the timeline.
    const int32_t needed = mode == kModeAudioOnly ? audio_id : video_id;
    if (needed == kStreamOff || !FindStreamById(movie, needed))
        item->source_missing = true;
    return true;
}

} // namespace

void CCliprowTimeLine::ProbeSources()
{
    // Without host services nothing can be opened: items keep what the file says.
    if (!host)
    {
        for (const auto& item : items)
            item->UpdatePlayDuration();
        return;
    }

    const bool use_shared_audio = !replace_audio_source.empty() && mode == kModeVideoAudio;
    AudioFormat shared_audio;
    ProbedFiles files;
    if (use_shared_audio)
        ProbeReplaceAudio(host, ResolveSource(replace_audio_source), replace_audio_importer,
                          &shared_audio);

    for (const auto& item : items)
    {
        const SourceInfo& info = item->info;
        const bool needs_probe =
            (info.org_width == 0 || info.org_height == 0) && info.org_samplerate == 0;
        const std::string source = ResolveSource(item->source);
        // What loads as present is what plays: an item is missing when its file is gone or it
        // lacks the stream the timeline plays, whether the probe finds that or the properties
        // the file gives show it.
        const bool plays =
            needs_probe ? ProbeItem(host, files, mode, use_shared_audio ? &shared_audio : nullptr,
                                    source, item.get())
                        : StoredSourcePlays(host, files, mode, source, item->info);
        if (!plays)
        {
            item->source_missing = true;
            continue;
        }
        item->open_length = item->EndsWhereItsSourceSays() ? OpenedLength(host, *this, *item) : 0;
        item->UpdatePlayDuration();

        if (!use_shared_audio && mode == kModeVideoAudio && !item->replace_audio_source.empty())
        {
            AudioFormat format{item->info.org_samplerate, item->info.org_channels};
            if (ProbeReplaceAudio(host, ResolveSource(item->replace_audio_source),
                                  item->replace_audio_importer, &format))
            {
                item->info.org_samplerate = format.samplerate;
                item->info.org_channels = format.channels;
            }
            else
            {
                item->replace_audio_missing = true;
            }
        }
    }
}

void CCliprowTimeLine::CountEditedLengths()
{
    for (const auto& item : items)
    {
        if (!item->length_uncounted)
            continue;
        item->length_uncounted = false;
        // A missing item holds no share; any other length is the model's alone.
        if (item->source_missing || !item->EndsWhereItsSourceSays())
            continue;
        item->open_length = host ? OpenedLength(host, *this, *item) : 0;
        item->UpdatePlayDuration();
    }
}

void CCliprowTimeLine::OpenSharedReplaceAudio()
{
    shared_replace_audio.reset();
    if (replace_audio_source.empty() || !host)
        return;
    CSourceUrl url(ResolveSource(replace_audio_source));
    url.SetVideoStreamId(kStreamOff);
    int32_t first = -1, video_id = -1, audio_id = -1;
    // A source that cannot be opened leaves the timeline without shared replacement audio.
    shared_replace_audio.reset(host->OpenSource(url.Compose(), replace_audio_importer.c_str(),
                                                &first, &video_id, &audio_id, nullptr));
}

} // namespace Zentro
