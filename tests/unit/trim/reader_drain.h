// Reads a clip reader to its end and keeps what every read delivered, so the trim tests can
// check times, lengths and continuity over the whole clip.
#pragma once

#include <cstdint>
#include <vector>

#include "unit/support/scripted_host.h"
#include "zentro/interfaces.h"

namespace cliprow_test
{

struct Delivered
{
    bool video = false;
    // Video: the frame's time and duration as delivered, its feature. Audio: timestamp,
    // samples, rate and the stream position carried by its first sample (0 for silence).
    int32_t time = 0;
    uint32_t duration = 0;
    int32_t feature = 0;
    int64_t ts = 0;
    uint32_t samples = 0;
    uint32_t rate = 0;
    uint64_t first_position = 0;
    bool silent = false; // every sample is zero
};

struct DrainResult
{
    std::vector<Delivered> frames;
    int32_t position_after = 0; // GetPosition after the end
    uint32_t reads = 0;

    std::vector<Delivered> Video() const;
    std::vector<Delivered> Audio() const;
    // 100 ns of audio delivered, from the sample counts.
    int64_t AudioLength() const;
    // Total samples per channel delivered at the given rate.
    uint64_t SamplesAt(uint32_t rate) const;
};

// Reads until ReadFrame gives false (at most max_reads reads, then the test fails).
DrainResult Drain(Zentro::ITrimedAVSource* reader, uint32_t max_reads = 2000000,
                  bool keep_frames = true);

// Checks that each audio frame starts where the previous one ended (from its sample count),
// allowing `slack` units of 100 ns for the integer division of rate changes.
void ExpectContinuousAudio(const DrainResult& result, int64_t first_ts, int64_t slack = 1);

} // namespace cliprow_test
