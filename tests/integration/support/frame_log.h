// CFrameLog: what a test reads from a source, one record per delivered frame, with the content
// the generated media carry (frame number, fingerprint, sample positions) and a hash of the
// picture so that two reads can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zentro/interfaces.h"

namespace IntegrationSupport
{

struct FrameRecord
{
    uint32_t kind = 0;
    int32_t stream_index = -1;
    int32_t time_ms = 0;          // video and subtitle frames
    int64_t timestamp = 0;        // audio frames, 100 ns
    uint32_t duration_ms = 0;     // video and subtitle frames
    int32_t number = -1;          // video: the frame number the picture carries
    uint64_t fingerprint = 0;     // video: sum of the plane-0 diagonal
    uint64_t picture_hash = 0;    // video: FNV-1a of every plane's rows
    bool interlaced = false;      // video
    bool top_field_first = false; // video
    uint32_t samples = 0;         // audio: samples per channel
    int64_t first_position = -1;  // audio: position carried by the first sample (position tracks)
    std::vector<float> first_channel; // audio: channel 0 as float, when kept
    std::string text;                 // subtitle
};

// Facts of one frame as delivered in result (kind 1, 2 or 3).
FrameRecord Describe(const Zentro::AVReadResult& result, bool keep_samples = false);

// Reads with that wanted kind until ReadFrame fails; at most limit frames.
std::vector<FrameRecord> ReadAll(Zentro::IAVSource* source, int32_t wanted_kind,
                                 bool keep_samples = false, size_t limit = 100000);

// Reads one frame of that kind; false when the source delivers none.
bool ReadOne(Zentro::IAVSource* source, int32_t wanted_kind, FrameRecord* record,
             bool keep_samples = false);

// FNV-1a over the visible bytes of every plane of a picture.
uint64_t PictureHash(Zentro::IRawVideoFrame* frame);

} // namespace IntegrationSupport
