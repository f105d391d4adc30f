// The parts of a source description string ("scheme://path?movieid=1&vstreamid=0&...") that
// crix needs to probe a clip the way the project reader does.
#pragma once

#include <cstdint>
#include <string>

namespace Crix
{

class SourceString
{
public:
    explicit SourceString(const std::string& text);

    // The path alone: without the scheme and without the query.
    const std::string& Path() const { return path_; }
    // The last "movieid", -2 when there is none.
    int32_t MovieId() const { return movie_id_; }
    // The first "vstreamid" / "astreamid" (bit 29 cleared; a negative number gives -1);
    // -2 when there is none.
    int32_t VideoStreamId() const { return video_id_; }
    int32_t AudioStreamId() const { return audio_id_; }

private:
    std::string path_;
    int32_t movie_id_ = -2;
    int32_t video_id_ = -2;
    int32_t audio_id_ = -2;
};

} // namespace Crix
