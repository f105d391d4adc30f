// Counters of the scripted world's live objects, so tests can prove that every frame, source
// and host object handed to the plug-in is given up exactly once.
#pragma once

#include <cstdint>

namespace cliprow_test
{

struct LiveObjects
{
    int32_t video_frames = 0;   // every scripted video frame alive (source-owned and clones)
    int32_t video_clones = 0;   // caller-owned video frames alive (clones)
    int32_t audio_frames = 0;   // every scripted audio frame alive
    int32_t audio_clones = 0;   // caller-owned audio frames alive
    int32_t sources = 0;        // scripted sources alive
    int32_t importers = 0;      // scripted importers alive
    int32_t objects = 0;        // host processing objects alive (CreateObject)
    int32_t zentro_objects = 0; // converters, deinterlacers, crop/pad objects, resamplers alive
    // Release called on a frame that still belongs to the source or object that delivered it:
    // a reader releasing what it does not own. The frame is left alone and the misuse counted.
    int32_t owned_frame_releases = 0;
    // Release called twice on an object that stays alive after Release (stack-held sources).
    int32_t repeated_releases = 0;
};

// The process-wide counters.
LiveObjects& Live();

// Zeroes the counters and forgets the last created A/V base objects (fake_zentro.h). Call at
// the start of every test that inspects either.
void ResetScriptedWorld();

} // namespace cliprow_test
