// Helpers of the composite playback tests: clips laid out on the scripted host, timelines of
// items built directly, and a reader that records every frame a composite source delivers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timeline/cliprow_timeline.h"
#include "unit/support/scripted_host.h"
#include "zentro/error_codes.h"

namespace cliprow_test
{

// What one successful ReadFrame delivered.
struct Delivered
{
    uint32_t kind = 0;
    uint32_t start_marks = 0;
    // Video.
    int32_t time = 0;
    uint32_t duration = 0;
    uint32_t repeat = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t feature = -1;            // the source frame's feature (frames carry their number)
    bool black = false;              // a black picture of the plug-in's own (not a scripted one)
    std::vector<std::string> stages; // processing marks of a scripted frame
    // Audio.
    int64_t timestamp = 0;
    uint32_t samples = 0;
    uint32_t rate = 0;
    uint32_t format = 0;
    uint64_t first_position = 0; // the sample position carried by the frame's first sample
};

// A clip of duration_ms: video frames every interval ms from video_start whose feature is
// their index + 1 + feature_base, and 48 kHz stereo audio in frames of 40 ms from 0, whose
// samples carry their positions.
SourceScript AvClip(int32_t duration_ms, int32_t video_start = 0, int32_t interval = 40,
                    int32_t feature_base = 0);
// The same without audio, or without video.
SourceScript VideoOnlyClip(int32_t duration_ms, int32_t interval = 40);
SourceScript AudioOnlyClip(int32_t duration_ms);

// An item playing source from trim_start to trim_end (-1: to its end), whose length on the
// timeline is play_duration.
std::unique_ptr<Zentro::TimeLineItem> MakeItem(const std::string& source, uint32_t trim_start,
                                               uint32_t trim_end, uint32_t play_duration);

// Reads until ReadFrame fails (or limit frames), recording each frame.
std::vector<Delivered> ReadAll(Zentro::IAVSource* source, size_t limit = 100000,
                               int32_t wanted_kind = 0);
// Reads one frame; false when ReadFrame fails.
bool ReadOne(Zentro::IAVSource* source, Delivered* delivered, int32_t wanted_kind = 0);

std::vector<Delivered> OfKind(const std::vector<Delivered>& frames, uint32_t kind);

// The calling thread's error object.
void ClearThreadError();
// A clean start for a playback test: the scripted world, the fake zentro objects and the
// thread's error object are all reset.
void ResetPlaybackWorld();
uint32_t ThreadErrorCode();
std::string ThreadErrorMessage();

// Releases a source handed out by the plug-in at the end of a scope.
struct SourceRelease
{
    void operator()(Zentro::IAVSource* source) const
    {
        if (source)
            source->Release();
    }
};
using SourcePtr = std::unique_ptr<Zentro::IAVSource, SourceRelease>;

} // namespace cliprow_test
