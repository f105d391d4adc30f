/*
 * Builds inputs for composite playback tests and turns what a source delivers into plain values
 * that can be compared. The clip builders fill a SourceScript and MakeItem builds the timeline
 * entry that plays one. On the reading side ReadAll repeats ReadOne, which copies each frame's
 * properties into a Delivered, and OfKind filters that list. ResetPlaybackWorld clears the shared
 * scripted, fake and thread-error state, so it belongs before a test's own setup.
 */
#include "unit/composite/composite_test_support.h"

#include "unit/support/fake_zentro.h"
#include "unit/support/live_objects.h"
#include "zentro/kglobal.h"
#include "zentro/pixel_formats.h"

namespace cliprow_test
{

// interval must be positive, or the video loop never ends.
SourceScript AvClip(int32_t duration_ms, int32_t video_start, int32_t interval,
                    int32_t feature_base)
{
    SourceScript script;
    int32_t index = 0;
    for (int32_t t = video_start; t < duration_ms; t += interval, ++index)
        script.AddVideo(t, feature_base + index + 1, static_cast<uint32_t>(interval));
    // 1920 samples at 48000 Hz last 40 ms. The division drops a partial frame: 410 ms gives 10
    // audio frames ending at 400, while video at the default interval still gets a frame starting
    // at 400.
    const uint32_t frames = static_cast<uint32_t>(duration_ms / 40);
    script.AddAudioRun(0, frames, 1920, 48000, 2, 0);
    // All video was added ahead of the audio, so sorting is what interleaves the two by time.
    script.SortByTime();
    script.duration = static_cast<uint32_t>(duration_ms);
    return script;
}

SourceScript VideoOnlyClip(int32_t duration_ms, int32_t interval)
{
    SourceScript script;
    int32_t index = 0;
    for (int32_t t = 0; t < duration_ms; t += interval, ++index)
        script.AddVideo(t, index + 1, static_cast<uint32_t>(interval));
    script.duration = static_cast<uint32_t>(duration_ms);
    return script;
}

SourceScript AudioOnlyClip(int32_t duration_ms)
{
    SourceScript script;
    script.AddAudioRun(0, static_cast<uint32_t>(duration_ms / 40), 1920, 48000, 2, 0);
    script.duration = static_cast<uint32_t>(duration_ms);
    return script;
}

std::unique_ptr<Zentro::TimeLineItem> MakeItem(const std::string& source, uint32_t trim_start,
                                               uint32_t trim_end, uint32_t play_duration)
{
    auto item = std::make_unique<Zentro::TimeLineItem>();
    item->source = source;
    item->trim_start = trim_start;
    item->trim_end = trim_end;
    item->play_duration = play_duration;
    // The source is made just long enough for the item: trim_start 100 and play_duration 400 give
    // 500. trim_end plays no part.
    item->info.org_duration = play_duration + trim_start;
    item->info.org_channels = 2;
    return item;
}

// On failure *delivered keeps its previous contents.
bool ReadOne(Zentro::IAVSource* source, Delivered* delivered, int32_t wanted_kind)
{
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    if (!source->ReadFrame(&result, wanted_kind, -1))
        return false;
    // A fresh record per read keeps fields of an earlier frame of the other kind from showing
    // through.
    Delivered d;
    d.kind = result.kind;
    d.start_marks = result.start_marks;
    if (result.kind == Zentro::kStreamVideo)
    {
        auto* frame = static_cast<Zentro::IRawVideoFrame*>(result.frame);
        d.time = frame->GetTime();
        d.duration = frame->GetFrameDuration();
        d.repeat = frame->GetRepeatCount();
        frame->GetSize(&d.width, &d.height);
        if (ScriptedVideoFrame* scripted = ScriptedVideoFrame::From(frame))
        {
            d.feature = scripted->frame_spec().feature;
            d.stages = scripted->marks();
        }
        else if (const uint8_t* luma = frame->GetPlaneData(0))
        {
            uint32_t chroma_bytes = 0, pitch = 0, rows = 0;
            const uint8_t* chroma = frame->GetPlaneInfo(1, &chroma_bytes, &pitch, &rows);
            // Video-range black is luma 16 with chroma 128; only the first byte of planes 0 and 1
            // is sampled.
            d.black = frame->GetPixelFormat() == Zentro::kPixYUV420P && luma[0] == 16 && chroma &&
                      chroma[0] == 128;
        }
    }
    else if (result.kind == Zentro::kStreamAudio)
    {
        auto* frame = static_cast<Zentro::IRawAudioFrame*>(result.frame);
        d.timestamp = frame->GetTimestamp();
        d.samples = frame->GetSampleCount();
        d.rate = frame->GetSampleRate();
        d.format = frame->GetSampleFormat();
        d.first_position = DecodePosition(frame, 0, 0);
    }
    *delivered = d;
    return true;
}

std::vector<Delivered> ReadAll(Zentro::IAVSource* source, size_t limit, int32_t wanted_kind)
{
    std::vector<Delivered> frames;
    Delivered d;
    // The limit is tested first, so reaching it does not consume another frame.
    while (frames.size() < limit && ReadOne(source, &d, wanted_kind))
        frames.push_back(d);
    return frames;
}

std::vector<Delivered> OfKind(const std::vector<Delivered>& frames, uint32_t kind)
{
    std::vector<Delivered> selected;
    for (const Delivered& d : frames)
    {
        if (d.kind == kind)
            selected.push_back(d);
    }
    return selected;
}

void ClearThreadError()
{
    GetKeltoException()->ClearError();
}

void ResetPlaybackWorld()
{
    ResetScriptedWorld();
    FakeZentro().Reset();
    ClearThreadError();
}

uint32_t ThreadErrorCode()
{
    return GetKeltoException()->GetCode();
}

std::string ThreadErrorMessage()
{
    const char* message = GetKeltoException()->GetMessage();
    // Building a std::string from a null pointer is undefined, so no message becomes an empty
    // string.
    return message ? message : "";
}

} // namespace cliprow_test
