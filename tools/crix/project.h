// A project opened through the plug-in's importer: the importer, its editing interface and
// the movie it describes.
#pragma once

#include <string>

#include "host/zentro/boundary_ptr.h"
#include "tools/crix/host_session.h"

namespace Crix
{

// The movie's streams as plain values (copied out of the importer's description).
struct MovieFormat
{
    bool has_video = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rate_den = 0; // frame rate = rate_num / rate_den, in lowest terms
    uint32_t rate_num = 0;
    uint32_t aspect = 0;
    bool has_audio = false;
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
    double duration_seconds = 0.0;
    uint32_t DurationMs() const;
    double FrameRate() const;
};

class Project
{
public:
    // Opens the project at path. A file that is missing or not a project throws CommandError
    // with the reader's code and message ("Bad crix file"). An empty path gives an empty
    // timeline (a new project).
    Project(HostSession& session, const std::string& path);

    const std::string& Path() const { return path_; }
    HostSession& Session() const { return session_; }
    Zentro::IAVImporter* Importer() const { return importer_.get(); }
    Zentro::ICliprowTimeLine* Timeline() const { return timeline_; }

    // The movie as the importer describes it now (rebuilt on every call, so it reflects
    // edits); valid until the next call. Throws CommandError on failure.
    const Zentro::AVMovieInfo& Movie();

    // The description of Movie() as plain values.
    MovieFormat Format();

    // Saves the timeline to path; throws CommandError with the writer's code when it fails.
    void Save(const std::string& path);

private:
    std::string path_;
    HostSession& session_;
    Zentro::BoundaryPtr<Zentro::IAVImporter> importer_;
    Zentro::ICliprowTimeLine* timeline_ = nullptr; // a view of importer_, never released
};

// A project as the command line names it: a path, or "-" for the project text on standard
// input, which is copied into a file of its own in a new directory (so the relative paths in
// it are taken from the working directory) and removed with this object.
class ProjectArgument
{
public:
    // Throws CommandError when standard input cannot be copied.
    explicit ProjectArgument(const std::string& argument);
    ~ProjectArgument();
    ProjectArgument(const ProjectArgument&) = delete;
    ProjectArgument& operator=(const ProjectArgument&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string temp_dir_; // empty: path_ is the user's
};

// What is wrong with the file at path as a project, for the message that adds it to the
// reader's "Bad crix file": ": no such file", ": is a directory", ": empty", ": XML error at
// line N: ..." or a missing element; empty when it looks like a project.
std::string WhyNotAProject(const std::string& path);

// The first stream of that kind in movie, or null.
const Zentro::AVStreamInfo* FindStream(const Zentro::AVMovieInfo& movie, uint32_t kind);

} // namespace Crix
