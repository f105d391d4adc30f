// What a part of a segmented render says about itself, in its container's metadata, so that
// crix join can tell that parts come from the same project and plan, put them in order and
// find what is missing or given twice.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Crix
{

struct PartInfo
{
    std::string plan;    // the plan's id
    int index = 0;       // K of K/N
    int count = 0;       // N
    int64_t from_ms = 0; // the segment's range
    int64_t to_ms = 0;
    int64_t first_slot = 0; // the slots [first_slot, end_slot) of the timeline's grid
    int64_t end_slot = 0;
    uint32_t rate_num = 0; // the timeline's frame rate; 0 without video
    uint32_t rate_den = 0;
    std::string audio_codec;   // the encoder the join encodes the sound with; empty: none
    int64_t audio_bitrate = 0; // its bit rate; 0: the encoder's default

    // "segment 2/4 of plan 1f3a..."
    std::string Name() const;
};

// The metadata pairs that carry info (keys "cliprow_plan", "cliprow_segment", ...).
std::vector<std::pair<std::string, std::string>> PartMetadata(const PartInfo& info);

// Reads them back from a file's metadata pairs. False when the plan, the segment or the range
// is absent or does not read: the file is no part of a segmented render.
bool ReadPartInfo(const std::vector<std::pair<std::string, std::string>>& metadata, PartInfo* info);

} // namespace Crix
