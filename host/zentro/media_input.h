// Opening media that outside input names (see media_name.h for what a name stands for).
// - A local file is opened once (regular_file.h) and FFmpeg reads it through that descriptor
//   only, by a reading context of the host's: no protocol, no name lookups.
// - The container is chosen from the content alone, never from the name: a text file called
//   "credits.txt" is not drawn as a terminal screen, "a.ul" does not play any bytes as sound, and
//   "img%d.png" is not a pattern of other files.
// - Refused, before anything is read past the probe: containers whose content names further
//   files (playlists, manifests, concatenation lists, session descriptions, compositions,
//   scripts, subtitle indexes), containers that draw what is not media as pictures (text and
//   text-mode art, picture sequences by name), and content FFmpeg recognises no container in.
// - Whatever a container opens while it reads (FFmpeg's io_open) is refused for a local file.
// - Network sources (http, https, tcp, udp) are opened only when the rules allow them, through
//   the protocols of their own scheme only, with a timeout for connecting and for every read.
#pragma once

#include <string>

extern "C"
{
#include <libavformat/avformat.h>
}

namespace Zentro
{

constexpr int kDefaultNetworkTimeoutMs = 10000;

struct MediaInputRules
{
    bool allow_network = false;
    int network_timeout_ms = kDefaultNetworkTimeoutMs; // connecting, and each read
};

// Opens target under the rules above into *format (which must be null) and returns 0, or
// returns FFmpeg's negative code when the container does not open. With demuxer, that one reads
// the content instead of the one its probe chooses (a caller that probed it already); the
// refusals hold for it alike. Raises kErrHostOpenFailed for a name or container that is refused
// (the message says why) and as CRegularFile does for a local file that is not a readable
// regular file. The context is closed by CloseMediaInput.
int OpenMediaInput(AVFormatContext** format, const std::string& target,
                   const MediaInputRules& rules, const AVInputFormat* demuxer = nullptr);

// avformat_close_input, and the reading context of OpenMediaInput with it.
void CloseMediaInput(AVFormatContext* format);

// Whether a demuxer of this name (FFmpeg's, possibly a comma-separated list of aliases) reads
// other files or addresses that its content names.
bool NamesOtherResources(const char* demuxer_name);

// Whether a demuxer of this name turns what is not media into pictures (text, text-mode art) or
// reads pictures by a name pattern.
bool DrawsNonMedia(const char* demuxer_name);

} // namespace Zentro
