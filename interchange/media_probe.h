// What an import asks about a media file it found: the streams, the frame size and rate, the
// sound, and the start timecode an editor's source times count from. The library opens no
// media itself; crix answers through the reference host's rules for opening media.
#pragma once

#include <cstdint>
#include <string>

#include "interchange/rational.h"

namespace Interchange
{

struct MediaFacts
{
    bool has_video = false;
    bool is_still = false; // a picture file the host plays as a still (by content: PNG, TIFF, ...)
    uint32_t width = 0;
    uint32_t height = 0;
    Rational rate;     // 0: not known
    Rational duration; // seconds; 0: not known
    bool has_audio = false;
    uint32_t samplerate = 0;
    uint32_t channels = 0;
    bool has_timecode = false;
    Rational timecode_start; // seconds the first frame's timecode counts
    std::string timecode;    // as the file writes it
};

class IMediaProbe
{
public:
    virtual ~IMediaProbe() = default;
    // False when the file does not open as media.
    virtual bool Probe(const std::string& path, MediaFacts* facts) = 0;
};

} // namespace Interchange
