// A project for checking that parts of a render join into the whole, built with crix edit as a
// user builds one: items that start and end inside frame slots on a 29.97 fps grid, a
// frame-accurate item with an effect, an item whose sound is replacement audio, and a nested
// project, over 48 kHz PCM (position tracks, so every sample is telling) and AAC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crix_fixture.h"
#include "media_readback.h"

namespace CrixTest
{

struct JoinProject
{
    std::string path;
    uint32_t duration_ms = 0; // as crix info --json reports it
};

// Writes the project (and the nested one beside it) into dir.
JoinProject MakeJoinProject(const TempDir& dir);

// count cut points in (0, duration_ms), sorted and distinct, drawn from seed.
std::vector<uint32_t> RandomCuts(uint32_t seed, uint32_t duration_ms, size_t count);

// The parts' pictures and samples one after another, as a join of them holds them.
DecodedTracks Concatenate(const std::vector<DecodedTracks>& parts);

// Fails the test (naming the first difference) unless actual holds the pictures and samples of
// expected, exactly and in order.
void ExpectSameTracks(const DecodedTracks& expected, const DecodedTracks& actual);

// For lossy video joined from parts encoded one by one: the same picture times, the same frame
// numbers in the pictures (none missing or doubled at a join), the very same samples.
void ExpectSameFramesTimesAndSamples(const DecodedTracks& whole, const DecodedTracks& joined);

} // namespace CrixTest
