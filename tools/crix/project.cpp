/*
 * Opens a project through the session's importer, reduces its movie description to a plain
 * MovieFormat and saves the timeline. Open and Save are judged by the shared error object as well
 * as, or instead of, their return value, so it is cleared right before each of them. A project
 * given on standard input is first copied to a temporary file, since the importer opens by path.
 * WhyNotAProject looks at the file again only to word the message for one that was rejected.
 */
#include "tools/crix/project.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "tools/crix/crix_error.h"
#include "tools/crix/probe_prefetch.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/rational.h>
}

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
    // An empty path leaves the importer with nothing opened, and its timeline is used as it was
    // created.
    if (path.empty())
        return;

    // Must precede Open, whose own probing it shortens, and the clearing below, so that no code
    // set meanwhile is taken for Open's verdict.
    PrefetchProjectProbes(session, path);
    // Open succeeds even for a broken file; the reader's verdict is in the error object. Host
    // codes left there by probing a missing clip are not failures of the project, and a clip
    // that is itself a broken project leaves this code too, but never an empty timeline.
    ClearErrorObject();
    if (!importer_->Open(path.c_str()))
        RaiseFromErrorObject(path, Zentro::kErrHostOpenFailed, "cannot open the project");
    // A file reported as bad that still yielded at least one item is accepted.
    if (ErrorObjectCode() == Zentro::kErrBadFile && timeline_->GetItemCount() == 0)
        RaiseFromErrorObject(path + WhyNotAProject(path), Zentro::kErrBadFile, "Bad crix file");
}

ProjectArgument::ProjectArgument(const std::string& argument) : path_(argument)
{
    if (argument != "-")
        return;
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and is
    // copied only afterwards.
    char pattern[] = "/tmp/crix-stdin-XXXXXX";
    if (!mkdtemp(pattern))
        throw CommandError(Zentro::kErrHostOpenFailed,
                           std::string("cannot keep the project from standard input: ") +
                               std::strerror(errno));
    temp_dir_ = pattern;
    path_ = temp_dir_ + "/project.crix";
    FILE* out = std::fopen(path_.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof(buffer), stdin)) > 0;)
        ok = std::fwrite(buffer, 1, n, out) == n;
    // fread returns 0 both at the end of input and on an error; only ferror tells a complete copy
    // from a cut one.
    ok = ok && !std::ferror(stdin);
    // Closing writes out what stdio still holds, so a full disk may show up only here. The file is
    // closed even when the copy has already failed.
    if (out && std::fclose(out) != 0)
        ok = false;
    if (!ok)
        throw CommandError(Zentro::kErrHostOpenFailed,
                           "cannot read the project from standard input");
}

// The copy lives as long as this object, so the path must not be used after it. A project named by
// the user has no temp_dir_ and is left alone.
ProjectArgument::~ProjectArgument()
{
    if (temp_dir_.empty())
        return;
    // The file goes first, because rmdir removes only an empty directory.
    std::remove(path_.c_str());
    rmdir(temp_dir_.c_str());
}

// The reason comes with its leading colon, ready to append to the path, as in "a.crix: empty"; it
// is an empty string when nothing wrong is found. The file's kind and size are checked before
// parsing, so a directory or an empty file is named as such and not as an XML error.
std::string WhyNotAProject(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::string(": ") + (errno == ENOENT ? "no such file" : std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return ": is a directory";
    if (!S_ISREG(st.st_mode))
        return ": not a regular file";
    if (st.st_size == 0)
        return ": empty";
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return ": XML error at line " + std::to_string(document.ErrorLineNum()) + ": " +
               document.ErrorName();
    const tinyxml2::XMLElement* root = document.FirstChildElement("crix");
    if (!root)
        return ": no <crix> element";
    if (!root->FirstChildElement("timeline"))
        return ": no <timeline> element in <crix>";
    return std::string();
}

const Zentro::AVMovieInfo& Project::Movie()
{
    const Zentro::AVMovieInfo* movie = importer_->GetMovieInfo(0);
    if (!movie)
        RaiseFromErrorObject(path_, Zentro::kErrBadIndex, "no movie description");
    return *movie;
}

// Returns the first stream of that kind, or null when there is none or the movie has no stream
// array.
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
    // The length is that of the first stream, whatever its kind.
    format.duration_seconds = movie.stream_count ? movie.streams[0].duration : 0.0;
    if (const Zentro::AVStreamInfo* video = FindStream(movie, Zentro::kStreamVideo))
    {
        format.has_video = true;
        format.width = video->width;
        format.height = video->height;
        // The plug-in describes a timeline's rate over 1001 (25 fps: 25025/1001); the lowest
        // terms (25/1) are what an output's time base and the user want to see.
        int num = 0;
        int den = 0;
        // av_reduce delivers ints, hence the range checks. 25025/1001 becomes 25/1, while
        // 30000/1001 has no common factor and stays. A zero denominator takes the other branch
        // unchanged, and FrameRate then answers 0.
        if (video->rate_den && video->rate_num <= INT32_MAX && video->rate_den <= INT32_MAX &&
            av_reduce(&num, &den, video->rate_num, video->rate_den, INT32_MAX))
        {
            format.rate_num = static_cast<uint32_t>(num);
            format.rate_den = static_cast<uint32_t>(den);
        }
        else
        {
            format.rate_den = video->rate_den;
            format.rate_num = video->rate_num;
        }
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
    // Rounds to the nearest millisecond: 0.0417 s gives 42, where a plain cast would give 41.
    return static_cast<uint32_t>(std::llround(duration_seconds * 1000.0));
}

double MovieFormat::FrameRate() const
{
    return rate_den ? static_cast<double>(rate_num) / rate_den : 0.0;
}

void Project::Save(const std::string& path)
{
    // Success is read from the error object alone, so a code left by an earlier call would make a
    // good save look failed.
    ClearErrorObject();
    timeline_->Save(path.c_str());
    if (ErrorObjectCode() != 0)
        RaiseFromErrorObject(path, Zentro::kErrSaveFailed, "cannot save");
}

} // namespace Crix
