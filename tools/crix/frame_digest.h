// Content digests of delivered frames: the MD5 of the picture or sample data (rows without
// their padding), and the frame fingerprint that frame-accurate trims compare.
#pragma once

#include <cstdint>
#include <string>

#include "zentro/interfaces.h"

namespace Crix
{

// MD5 (lower-case hex) over every plane's rows, row_bytes each, as GetPlaneInfo reports.
std::string VideoFrameMd5(Zentro::IRawVideoFrame* frame);

// MD5 over the used bytes of every plane (sample count × sample size × channels per plane).
std::string AudioFrameMd5(Zentro::IRawAudioFrame* frame);
// The same over `count` sample frames from sample frame `first` (clipped to the frame).
std::string AudioFrameMd5(Zentro::IRawAudioFrame* frame, uint32_t first, uint32_t count);

// The frame feature: the sum, as a 32-bit integer, of data[i × pitch + i] for
// i < min(300, rows) on plane 0 — the value trim_start_feture and trim_end_feture hold.
int32_t FrameFeature(Zentro::IRawVideoFrame* frame);

} // namespace Crix
