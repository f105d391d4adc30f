#include "tools/crix/project.h"

#include <cmath>

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{

Project::Project(HostSession& session, const std::string& path)
    : path_(path), session_(session), importer_(session.CreateImporter())
{
    timeline_ =
        static_cast<Zentro::ICliprowTimeLine*>(importer_->QueryInterface("ICliprowTimeLine"));
    if (!timeline_)
        RaiseFromErrorObject("", Zentro::kErrNotImplemented,
                             "the importer has no ICliprowTimeLine");
    if (path.empty())
        return;

    // Open succeeds even for a broken file; the reader's verdict is in the error object. Host
    // codes left there by probing a missing clip are not failures of the project, and a clip
    // that is itself a broken project leaves this code too, but never an empty timeline.
    ClearErrorObject();
    if (!importer_->Open(path.c_str()))
        RaiseFromErrorObject(path, Zentro::kErrHostOpenFailed, "cannot open the project");
    if (ErrorObjectCode() == Zentro::kErrBadFile && timeline_->GetItemCount() == 0)
        RaiseFromErrorObject(path, Zentro::kErrBadFile, "Bad crix file");
}

const Zentro::AVMovieInfo& Project::Movie()
{
    const Zentro::AVMovieInfo* movie = importer_->GetMovieInfo(0);
    if (!movie)
        RaiseFromErrorObject(path_, Zentro::kErrBadIndex, "no movie description");
    return *movie;
}

const Zentro::AVStreamInfo* FindStream(const Zentro::AVMovieInfo& movie, uint32_t kind)
{
    for (uint32_t i = 0; movie.streams && i < movie.stream_count; ++i)
        if (movie.streams[i].kind == kind)
            return &movie.streams[i];
    return nullptr;
}

MovieFormat Project::Format()
{
    const Zentro::AVMovieInfo& movie = Movie();
    MovieFormat format;
    format.duration_seconds = movie.stream_count ? movie.streams[0].duration : 0.0;
    if (const Zentro::AVStreamInfo* video = FindStream(movie, Zentro::kStreamVideo))
    {
        format.has_video = true;
        format.width = video->width;
        format.height = video->height;
        format.rate_den = video->rate_den;
        format.rate_num = video->rate_num;
        format.aspect = video->aspect;
    }
    if (const Zentro::AVStreamInfo* audio = FindStream(movie, Zentro::kStreamAudio))
    {
        format.has_audio = true;
        format.sample_rate = audio->sample_rate;
        format.channels = audio->channels;
    }
    return format;
}

uint32_t MovieFormat::DurationMs() const
{
    return static_cast<uint32_t>(std::llround(duration_seconds * 1000.0));
}

double MovieFormat::FrameRate() const
{
    return rate_den ? static_cast<double>(rate_num) / rate_den : 0.0;
}

void Project::Save(const std::string& path)
{
    ClearErrorObject();
    timeline_->Save(path.c_str());
    if (ErrorObjectCode() != 0)
        RaiseFromErrorObject(path, Zentro::kErrSaveFailed, "cannot save");
}

} // namespace Crix
