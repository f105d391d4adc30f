// Reading sessions for comparing two ways of decoding the same source: a script of reads (with a
// wanted kind) and seeks, played against a source, and what the reader saw at every step.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/host_objects.h"
#include "zentro/interfaces.h"

namespace HostTests
{

// The query that asks the reference host for multithreaded decoding (and decoding ahead).
constexpr const char* kThreaded = "usemultithreaddecode=1";

// Reference host settings by name, applied in order to a new host; one it refuses fails the test.
using HostSettings = std::vector<std::pair<const char*, const char*>>;
IntegrationSupport::HostPtr MakeHostWith(const HostSettings& settings);

// One step of a session: read a frame of that kind, or seek to that time.
struct SessionStep
{
    bool seek = false;
    uint32_t value = 0; // the wanted kind, or the time sought to in ms
};

// What the reader saw at each step, one line per step: the frame's kind, selection, time,
// duration, start marks and a hash of its pixels or of every sample of every channel (or the
// failure with its code and message), then the position and the end.
struct SessionLog
{
    std::vector<std::string> lines;
    size_t frames = 0; // steps that delivered a frame
};

// A reader that lags sleeps between its calls, leaving the source alone for a while.
SessionLog PlaySession(Zentro::IAVSource* source, const std::vector<SessionStep>& steps,
                       bool lagging = false);

// Fails the calling test at the first step where the two logs differ.
void ExpectSameSession(const SessionLog& got, const SessionLog& want);

// `reads` reads of any kind.
std::vector<SessionStep> StraightSession(size_t reads);

// Seeks to random times (up to a little past duration_ms), each followed by a few reads whose
// wanted kinds cycle through `kinds`, a seek right after a seek among them; then a seek to
// two thirds of the duration and reads of any kind to the end. Fixed seed: the same steps every
// run.
std::vector<SessionStep> SeekSession(uint32_t duration_ms, int seeks,
                                     const std::vector<uint32_t>& kinds);

// FNV-1a over every plane of an audio frame, as far as its samples reach.
uint64_t SampleHash(Zentro::IRawAudioFrame* frame);

} // namespace HostTests
