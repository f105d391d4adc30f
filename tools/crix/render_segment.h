// crix render --segment K/N: the render of one segment of the plan (segment_plan.h), written
// so that crix join can put the parts together by stream copy and lose no sample: the range
// of the segment, the plan in the file's metadata, an encoder that starts the part with a key
// frame and closes its GOPs, and sound that joins exactly — the target codec itself when it is
// lossless, otherwise lossless samples in the encoder's own format (FLAC for 16-bit and
// narrower, else PCM) that the join encodes once, as a whole render does (AAC, with its
// priming and its padded last frame, cannot be cut and glued).
#pragma once

#include <cstddef>
#include <string>

#include "tools/crix/host_session.h"
#include "tools/crix/render_session.h"

namespace Crix
{

struct SegmentChoice
{
    size_t index = 0; // K, 1 to count
    size_t count = 0; // N
};

// "K/N"; throws UsageError unless 1 <= K <= N.
SegmentChoice ParseSegment(const std::string& text);

// Computes the plan and makes options the render of the chosen segment. Throws UsageError when
// options already name a range, or when the part's container cannot hold the sound it needs.
void PrepareSegmentRender(HostSession& session, const SegmentChoice& choice,
                          RenderOptions* options);

// Whether the encoder of that name writes a lossless codec (PCM, FLAC, ...).
bool IsLosslessEncoder(const std::string& name);

} // namespace Crix
