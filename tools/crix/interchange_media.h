// The media questions of an import or an export answered with FFmpeg, under the host's rules
// for opening media (host/zentro/media_input.h: regular local files that name no other files;
// the library asks only about local files, and no network source is opened) and its picture
// limits: streams, frame size and rate, sound, length, whether the host plays the file as a
// still (its importer chosen by the file's content) and the start timecode (the "timecode" tag
// of a QuickTime or MXF file, as cameras and editors write it).
#pragma once

#include "interchange/media_probe.h"

namespace Crix
{

class InterchangeMediaProbe : public Interchange::IMediaProbe
{
public:
    bool Probe(const std::string& path, Interchange::MediaFacts* facts) override;
};

} // namespace Crix
