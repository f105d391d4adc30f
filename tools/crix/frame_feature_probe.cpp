/*
 * Measures the fingerprint of the picture at a given time and checks whether nearby pictures share
 * it. One source is opened by the constructor and kept; At and SameFingerprintNear each seek it
 * before reading through NextVideo, so neither depends on where the other stopped. The usual path
 * is At, then SameFingerprintNear with At's result, then WarnIfFingerprintNotUnique with the
 * outcome.
 */
#include "tools/crix/frame_feature_probe.h"

#include <algorithm>
#include <cstdio>

#include "tools/crix/crix_error.h"
#include "tools/crix/crix_log.h"
#include "tools/crix/frame_digest.h"
#include "utils/frame_fingerprint.h"
#include "zentro/error_codes.h"

namespace Crix
{

FrameFeatureProbe::FrameFeatureProbe(HostSession& session, const std::string& source,
                                     const std::string& importer)
    : source_text_(source)
{
    // Cleared before the host is called, so that a failure below reports its own cause and not an
    // error left from earlier.
    ClearErrorObject();
    int32_t first = 0;
    int32_t video_id = -1;
    int32_t audio_id = -1;
    source_.reset(session.Host()->OpenSource(source.c_str(), importer.c_str(), &first, &video_id,
                                             &audio_id, nullptr));
    if (!source_)
        RaiseFromErrorObject(source, Zentro::kErrHostOpenFailed, "cannot open the source");
    // The source can open and still leave video_id at -1, as a sound-only file does; without this
    // test the first At would be the one to fail.
    if (video_id == -1)
        throw CommandError(Zentro::kErrHostNoStream, "no video stream (" + source + ")");
}

bool FrameFeatureProbe::NextVideo(Zentro::IRawVideoFrame** frame)
{
    Zentro::AVReadResult read{};
    while (true)
    {
        Zentro::InitReadResult(&read);
        // False stands for the end of the stream and for a failed read alike. At treats both as an
        // error, SameFingerprintNear as the end of its search.
        if (!source_->ReadFrame(&read, Zentro::kStreamVideo, -1))
            return false;
        // Results of another kind, or without a frame, are skipped, so a caller that gets true has
        // a frame to use.
        if (read.kind != Zentro::kStreamVideo || !read.frame)
            continue;
        *frame = static_cast<Zentro::IRawVideoFrame*>(read.frame);
        return true;
    }
}

FrameFeatureProbe::Result FrameFeatureProbe::At(uint32_t ms)
{
    ClearErrorObject();
    if (!source_->Seek(ms))
        RaiseFromErrorObject(source_text_, Zentro::kErrHostUnsupported,
                             "cannot seek to " + std::to_string(ms) + " ms");
    while (true)
    {
        Zentro::IRawVideoFrame* frame = nullptr;
        if (!NextVideo(&frame))
            RaiseFromErrorObject(source_text_, Zentro::kErrHostNoStream,
                                 "no video frame at " + std::to_string(ms) + " ms");
        const int32_t time = frame->GetTime();
        // A duration of 0 counts as 1 ms here; otherwise a frame at exactly ms with no duration
        // would seem to end at ms and be skipped. The result below still reports the frame's own
        // value.
        const uint32_t duration = std::max<uint32_t>(1, frame->GetFrameDuration());
        // For ms 1000, a frame at 960 lasting 40 ends at 1000 and is skipped, while one at 980
        // lasting 40 is taken. A frame without a time cannot be judged and is taken as it comes.
        // The sum is made in 64 bits so that it cannot overflow.
        if (time != Zentro::kNoFrameTime &&
            static_cast<int64_t>(time) + duration <= static_cast<int64_t>(ms))
            continue;
        Result result;
        result.feature = FrameFeature(frame);
        result.time = time;
        result.duration = frame->GetFrameDuration();
        return result;
    }
}

FrameFeatureProbe::Ambiguity FrameFeatureProbe::SameFingerprintNear(uint32_t ms,
                                                                    const Result& found)
{
    Ambiguity ambiguity;
    // Held at 0 because near the start of the file the difference goes negative, and Seek takes an
    // unsigned time.
    const int64_t start =
        std::max<int64_t>(0, static_cast<int64_t>(ms) - Zentro::kFingerprintSearchBeforeMs);
    const int64_t end = static_cast<int64_t>(ms) + Zentro::kFingerprintSearchAfterMs;
    ambiguity.window_start = static_cast<int32_t>(start);
    ambiguity.window_end = static_cast<int32_t>(end);
    ClearErrorObject();
    if (!source_->Seek(static_cast<uint32_t>(start)))
        RaiseFromErrorObject(source_text_, Zentro::kErrHostUnsupported,
                             "cannot seek to " + std::to_string(start) + " ms");
    Zentro::IRawVideoFrame* frame = nullptr;
    while (NextVideo(&frame))
    {
        const int32_t time = frame->GetTime();
        // Frames before the window turn up when the seek lands on an earlier key frame; frames
        // without a time cannot be placed in the window.
        if (time == Zentro::kNoFrameTime || time < start)
            continue;
        // The first frame past the window ends the search, which relies on frames arriving in time
        // order. A frame exactly at end still counts.
        if (time > end)
            break;
        // The measured frame is recognised by its time and not counted as its own double; testing
        // that first also saves computing its fingerprint.
        if (time == found.time || FrameFeature(frame) != found.feature)
            continue;
        // first is set by the first match and last by every match: doubles at 480, 520 and 560 ms
        // give first 480, last 560 and others 3.
        if (ambiguity.others == 0)
            ambiguity.first = time;
        ambiguity.last = time;
        ++ambiguity.others;
    }
    ClearErrorObject(); // the end of the stream is no failure here
    return ambiguity;
}

void WarnIfFingerprintNotUnique(const FrameFeatureProbe::Ambiguity& ambiguity, int32_t feature,
                                uint32_t ms)
{
    if (ambiguity.others == 0)
        return;
    // Beyond the fixed words the text holds only numbers and a plural "s", so 320 bytes suffice
    // even with each number at its longest.
    char text[320];
    std::snprintf(text, sizeof(text),
                  "fingerprint %d at %u ms is not unique: %u other frame%s from %d to %d ms have "
                  "it (a trim searches %d..%d ms and starts on the one nearest %u ms)",
                  feature, ms, ambiguity.others, ambiguity.others == 1 ? "" : "s", ambiguity.first,
                  ambiguity.last, ambiguity.window_start, ambiguity.window_end, ms);
    Warn(text);
}

} // namespace Crix
