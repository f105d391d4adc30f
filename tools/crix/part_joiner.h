// crix join: the parts of a segmented render (crix render --segment K/N) put together in the
// order of their segments. Video is copied packet by packet, each part's times moved to where
// its segment starts on the timeline's frame grid; the sound is decoded from every part (its
// samples are lossless) and encoded once, as a whole render encodes it, so the joined file has
// the whole render's frames, times and samples. Refuses parts of different plans, a segment
// missing or given twice, parts encoded differently, and a part that does not hold exactly its
// segment's slots and samples or does not start with a key frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/crix/output_file.h"

namespace Crix
{

struct JoinOptions
{
    std::vector<std::string> parts;
    std::string output;
    std::string format;        // -f: a libavformat name; empty: from the output's extension
    std::string audio_codec;   // empty: the one the parts were rendered for
    int64_t audio_bitrate = 0; // 0: the one the parts were rendered for
    OverwritePolicy overwrite = OverwritePolicy::kRefuse;
};

struct JoinResult
{
    size_t parts = 0;
    int64_t video_frames = 0;
    int64_t audio_samples = 0;
    double seconds = 0.0;
};

// Writes the join into a temporary file beside the output and renames it over the output when
// it succeeded, so a refused or failed join leaves an existing output as it was; an existing
// output is replaced only as options.overwrite allows, and never when it is one of the parts.
// Throws CommandError (kErrBadFile for parts that do not join) or UsageError.
JoinResult JoinParts(const JoinOptions& options);

} // namespace Crix
