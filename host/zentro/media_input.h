// Opening media that outside input names. A local file is opened as media only: a container
// whose content names further files (a playlist, a concatenation list, a session description,
// a composition, a script) is refused before any of them is read, and whatever a container
// reads while it is open stays within local files. A URL opens as given: naming it is the job.
#pragma once

#include <string>

extern "C"
{
#include <libavformat/avformat.h>
}

namespace Zentro
{

// avformat_open_input for target (a local path or a URL, see FFmpegInputName) under the rules
// above, with the demuxer that probing the content chooses, or with demuxer when given. Returns
// what avformat_open_input returns; raises kErrHostOpenFailed ("... names other files ...") for a
// refused container and as FFmpegInputName does for a local path that is not a regular file.
int OpenMediaInput(AVFormatContext** format, const std::string& target,
                   const AVInputFormat* demuxer = nullptr);

// Whether a demuxer of this name (FFmpeg's, possibly a comma-separated list of aliases) reads
// other files or addresses that its content names.
bool NamesOtherResources(const char* demuxer_name);

} // namespace Zentro
