// The item settings of "crix edit ... add/insert/change": trims (by time, or frame-accurate
// with fingerprints given or measured), crop, pad, audio fades and volume, deinterlacing,
// subtitles and replacement audio.
#pragma once

#include <cstdint>
#include <string>

#include "zentro/interfaces.h"

namespace Crix
{

class HostSession;
class OptionParser;

void AddItemOptions(OptionParser& parser);

// Applies every option given to item `index`. --accurate measures the fingerprints of the
// frames at the trim points in `source` through the host (FrameFeatureProbe). Throws
// UsageError for unparsable values, CommandError when the timeline or the host refuses.
void ApplyItemOptions(const OptionParser& parser, HostSession& session,
                      Zentro::ICliprowTimeLine* timeline, int32_t index);

// A still has no length of its own: a new item `index` of a still (the file at `path`, as the
// user named it, is one by its content) without a trim option gets kStillLengthMs, and a note
// says so. Nothing happens for any other source, a URL or a file that cannot be read.
constexpr uint32_t kStillLengthMs = 5000;
void GiveStillALength(const OptionParser& parser, Zentro::ICliprowTimeLine* timeline, int32_t index,
                      const std::string& path);

} // namespace Crix
