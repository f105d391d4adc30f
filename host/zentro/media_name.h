// What a name of media from outside input (a project, a source description) stands for. FFmpeg
// reads much more than files through its protocols: "concat:" and "subfile," read other files
// or parts of them, "pipe:" and "fd:" the process's own descriptors, "data:" the name's own
// text, "cache:", "crypto:" and "async:" wrap another protocol around any of these. None of
// them is opened for outside input:
// - A name without "scheme://" in front, or with a scheme FFmpeg has no protocol for, is the
//   path of a local file, whatever it holds ("pipe:0", "concat:a|b", "a://b" and
//   "subfile,,start,0,end,0,,:///x" are file names like any other); "file://PATH" is PATH.
// - "http://", "https://", "tcp://" and "udp://" name network sources.
// - Any other scheme that FFmpeg has a protocol for is refused.
#pragma once

#include <string>

namespace Zentro
{

enum class MediaNameKind
{
    kLocalFile,
    kNetwork,
    kRefusedProtocol,
};

struct MediaName
{
    MediaNameKind kind = MediaNameKind::kLocalFile;
    std::string path;   // the local file's path, or the URL as given
    std::string scheme; // lower case; network and refused names only
};

MediaName ClassifyMediaName(const std::string& name);

// The FFmpeg protocols a network source of that (lower-case) scheme reads through: the scheme's
// own and what it stands on ("https,tls,tcp"); null for a scheme that is no network source.
const char* NetworkProtocols(const std::string& scheme);

} // namespace Zentro
