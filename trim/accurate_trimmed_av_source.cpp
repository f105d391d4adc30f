#include "trim/accurate_trimmed_av_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/guard.h"
#include "trim/audio_cut.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace Zentro
{

namespace
{

constexpr int32_t kStartSearchLimit = 1000; // ms past the expected start before giving up
constexpr int32_t kAlignReads = 1000;
constexpr size_t kAlignVideoFrames = 100;
constexpr int32_t kMatchDistance = 500;
constexpr int32_t kMatchTolerance = 10;
constexpr uint32_t kTailSilenceMs = 66;

void RecordError(uint32_t code, uint32_t line, const char* message)
{
    if (IKeltoException* error = GetKeltoException())
        error->SetError(code, message, line, ZENTRO_ACCURATE_TRIM_MODULE);
}

uint64_t SamplesIn(int64_t length, uint32_t rate)
{
    return length > 0 ? static_cast<uint64_t>(length) * rate / 10000000 : 0;
}

} // namespace

CAccruateTrimedAVSource::CAccruateTrimedAVSource(
    IAVSource* clipSource, IAVSource* replaceSource, int32_t trimStart, int32_t trimEnd,
    int32_t startFeature, int32_t endFeature, int32_t offset, bool audioWanted, bool videoWanted,
    bool replaceLoop, uint32_t channels, std::string sourceName, int32_t replaceTrimStart,
    int32_t replaceTrimEnd, int32_t itemIndex, bool sharedReplace, int32_t replaceStart)
    : clipSource_(clipSource), audioWanted_(audioWanted), videoWanted_(videoWanted),
      trimStart_(trimStart), startFeature_(startFeature), trimEnd_(trimEnd),
      endFeature_(endFeature), offset_(offset), audioEnd_(static_cast<int64_t>(offset) * 10000)
{
    uint32_t hasVideo = 0, hasAudio = 0;
    if (clipSource_)
        clipSource_->GetStreams(&hasVideo, &hasAudio);
    // Without pictures there is nothing to recognise: the clip is trimmed by time, and a
    // search for video frames would only read the whole clip.
    accurate_ = videoWanted_ && hasVideo != 0;
    if (accurate_)
        PositionForStart(trimStart_);
    else if (clipSource_)
        clipSource_->Seek(static_cast<uint32_t>(std::max(trimStart_, 0)));
    startSearchDone_ = !accurate_;
    audioFromReplacement_ = audioWanted_ && replaceSource != nullptr;
    endActive_ = accurate_ && endFeature_ != 0 && trimEnd_ != -1 && trimStart_ < trimEnd_;
    // The inner reader cuts exactly at its trim end; a second beyond the end window lets it
    // deliver the frame at trimEnd + endWindow that ends a clip whose end frame is never found.
    const int32_t innerTrimEnd = endActive_ ? trimEnd_ + endWindow_ + 1000 : trimEnd_;
    inner_ = std::make_unique<CTrimedAVSource>(
        clipSource, replaceSource, trimStart, innerTrimEnd, offset, audioWanted, videoWanted,
        replaceLoop, channels, std::move(sourceName), replaceTrimStart, replaceTrimEnd, itemIndex,
        sharedReplace, replaceStart);
    silence_ = std::make_unique<CSilenceAudioFrame>(channels ? channels : 2);
}

CAccruateTrimedAVSource::~CAccruateTrimedAVSource()
{
    inner_.reset();
}

int32_t CAccruateTrimedAVSource::Feature(IRawVideoFrame* frame)
{
    if (!frame)
    {
        RecordError(kErrBadPointer, __LINE__, "Bad pointer");
        return -1;
    }
    uint32_t rowBytes = 0, pitch = 0, rows = 0;
    const uint8_t* data = frame->GetPlaneInfo(0, &rowBytes, &pitch, &rows);
    if (!data)
        return 0;
    uint32_t sum = 0;
    const uint32_t n = std::min<uint32_t>(300, rows);
    for (uint32_t i = 0; i < n; ++i)
        sum += data[static_cast<size_t>(i) * pitch + i];
    return static_cast<int32_t>(sum);
}

bool CAccruateTrimedAVSource::FeatureMatches(int32_t f, int32_t d, int32_t F)
{
    if (f == F)
        return true;
    const int64_t diff = static_cast<int64_t>(f) - F;
    return std::llabs(d) < kMatchDistance && std::llabs(diff) < kMatchTolerance;
}

int32_t CAccruateTrimedAVSource::PositionForStart(int32_t trimStart)
{
    if (!clipSource_)
    {
        RecordError(kErrBadPointer, __LINE__, "Bad pointer");
        return -1;
    }
    uint32_t hasVideo = 0, hasAudio = 0;
    clipSource_->GetStreams(&hasVideo, &hasAudio);
    if (hasVideo != 0 && startFeature_ != 0)
    {
        const int32_t position = trimStart <= startWindow_ ? 0 : trimStart - startWindow_;
        clipSource_->Seek(static_cast<uint32_t>(position));
        return position;
    }
    clipSource_->Seek(static_cast<uint32_t>(std::max(trimStart, 0)));
    return -1;
}

CRawAudioFrame* CAccruateTrimedAVSource::CutAudio(IRawAudioFrame* frame, int32_t startMs,
                                                  int32_t endMs)
{
    const uint64_t rate = frame->GetSampleRate();
    const uint64_t first = rate * static_cast<uint64_t>(std::max(startMs, 0)) / 1000;
    const uint64_t end =
        endMs == -1 ? kToFrameEnd : rate * static_cast<uint64_t>(std::max(endMs, 0)) / 1000;
    return CopyAudioRange(frame, first, end,
                          frame->GetTimestamp() + static_cast<int64_t>(startMs) * 10000);
}

void CAccruateTrimedAVSource::StartSearch()
{
    // A search cut short by an error keeps the start frame it already found.
    if (startVideo_.empty())
        GuardedVoid(ZENTRO_ACCURATE_TRIM_MODULE, __LINE__, [this] { FindStartFrame(); });
    if (!startVideo_.empty())
        AlignAudio();
    startSearchDone_ = true;
}

void CAccruateTrimedAVSource::FindStartFrame()
{
    int32_t first = 0;
    for (;;)
    {
        AVReadResult result;
        InitReadResult(&result);
        if (!clipSource_ || !clipSource_->ReadFrame(&result, kStreamVideo, -1))
        {
            RecordError(kErrGeneral, __LINE__, "read to end");
            return;
        }
        if (!result.frame)
            continue;
        if (result.kind == kStreamAudio)
        {
            OwnedAudioFrame copy(static_cast<IRawAudioFrame*>(result.frame)->Clone());
            if (copy)
                startAudio_.push_back(std::move(copy));
            continue;
        }
        if (result.kind != kStreamVideo)
            continue;
        auto* frame = static_cast<IRawVideoFrame*>(result.frame);
        const int32_t time = frame->GetTime();
        if (first == 0)
            first = time;
        const int64_t d = static_cast<int64_t>(time) - first - startWindow_;
        if (d > kStartSearchLimit)
        {
            OwnedVideoFrame copy(frame->Clone());
            if (copy)
                startVideo_.push_back(std::move(copy));
            RecordError(kErrGeneral, __LINE__, "can't find accurate frame feature");
            return;
        }
        if (FeatureMatches(Feature(frame), static_cast<int32_t>(d), startFeature_))
        {
            OwnedVideoFrame copy(frame->Clone());
            if (copy)
                startVideo_.push_back(std::move(copy));
            return;
        }
    }
}

bool CAccruateTrimedAVSource::AlignStep(int32_t t0, bool noMoreAudio)
{
    if (startAudio_.empty())
        return noMoreAudio;
    if (startAudio_.size() < 2 && !noMoreAudio)
        return false;
    IRawAudioFrame* front = startAudio_.front().get();
    const int64_t a0 = front->GetTimestamp() / 10000;
    if (a0 >= t0)
        return true;
    // The next frame's start bounds this one; the last frame of the clip ends with its samples.
    const int64_t next = startAudio_.size() >= 2
                             ? startAudio_[1]->GetTimestamp()
                             : front->GetTimestamp() + AudioFrameDuration(front);
    if (t0 < next / 10000)
    {
        OwnedAudioFrame cut(CutAudio(front, static_cast<int32_t>(t0 - a0), -1));
        if (cut)
            startAudio_.front() = std::move(cut);
        return true;
    }
    startAudio_.pop_front();
    return false;
}

void CAccruateTrimedAVSource::AlignAudio()
{
    const int32_t t0 = startVideo_.front()->GetTime();
    for (int32_t i = 0; i < kAlignReads && audioWanted_ && !audioFromReplacement_ &&
                        startVideo_.size() < kAlignVideoFrames;
         ++i)
    {
        if (AlignStep(t0, false))
            return;
        AVReadResult result;
        InitReadResult(&result);
        if (!clipSource_->ReadFrame(&result, kStreamAudio, -1))
        {
            // The clip's audio has ended: align what was read.
            while (!AlignStep(t0, true))
            {
            }
            return;
        }
        if (result.kind == kStreamVideo && result.frame)
        {
            OwnedVideoFrame copy(static_cast<IRawVideoFrame*>(result.frame)->Clone());
            if (copy)
                startVideo_.push_back(std::move(copy));
        }
        else if (result.kind == kStreamAudio && result.frame)
        {
            OwnedAudioFrame copy(static_cast<IRawAudioFrame*>(result.frame)->Clone());
            if (copy)
                startAudio_.push_back(std::move(copy));
        }
    }
}

bool CAccruateTrimedAVSource::ReadFrame(IRawVideoFrame** video, IRawAudioFrame** audio,
                                        int32_t* videoTime, int64_t* audioTime, uint32_t wantedKind)
{
    if (video)
        *video = nullptr;
    if (audio)
        *audio = nullptr;
    return Guarded(false, ZENTRO_ACCURATE_TRIM_MODULE, __LINE__,
                   [&] { return Read(video, audio, videoTime, audioTime, wantedKind); });
}

void CAccruateTrimedAVSource::Emit(IRawAudioFrame* frame, IRawAudioFrame** audio,
                                   int64_t* audioTime)
{
    if (!audioWanted_)
        return;
    if (audio)
        *audio = frame;
    if (audioTime)
        *audioTime = frame->GetTimestamp() - static_cast<int64_t>(offset_) * 10000;
    audioEnd_ = frame->GetTimestamp() + AudioFrameDuration(frame);
}

bool CAccruateTrimedAVSource::Read(IRawVideoFrame** video, IRawAudioFrame** audio,
                                   int32_t* videoTime, int64_t* audioTime, uint32_t wantedKind)
{
    if (finished_)
        return false;
    // Every clip is searched, also one that starts later on the timeline: construction has
    // positioned its source ahead of the trim start all the same.
    if (startFeature_ != 0 && !startSearchDone_)
        StartSearch();
    deliveredAudio_.clear();
    while (!startAudio_.empty())
    {
        inner_->HandOverAudio(std::move(startAudio_.front()));
        startAudio_.pop_front();
    }
    while (!startVideo_.empty())
    {
        inner_->HandOverVideo(std::move(startVideo_.front()));
        startVideo_.pop_front();
    }
    if (endFound_)
        return DeliverTail(audio, audioTime);

    IRawVideoFrame* v = nullptr;
    IRawAudioFrame* a = nullptr;
    if (!inner_->ReadFrame(&v, &a, nullptr, nullptr, wantedKind))
    {
        innerEnded_ = true;
        if (!endActive_)
        {
            finished_ = true;
            finalPosition_ = inner_->GetPosition();
            return false;
        }
        // No end frame was recognised: the last video frame ends the clip.
        endFound_ = true;
        endTime_ = lastVideoTime_;
        endDuration_ = lastVideoDuration_;
        return DeliverTail(audio, audioTime);
    }

    if (a)
    {
        const int32_t len = trimEnd_ - trimStart_;
        const int64_t rel = a->GetTimestamp() / 10000 - offset_;
        if (endActive_ && rel + endWindow_ >= len)
        {
            // Near the end the audio waits until the end frame tells where it stops.
            OwnedAudioFrame copy(a->Clone());
            if (copy)
                heldAudio_.push_back(std::move(copy));
            return true;
        }
        Emit(a, audio, audioTime);
    }
    if (v)
    {
        if (endActive_)
        {
            const int32_t len = trimEnd_ - trimStart_;
            const int32_t rel = v->GetTime() - offset_;
            if (rel + endWindow_ >= len && FeatureMatches(Feature(v), rel - len, endFeature_))
                endFound_ = true;
            if (!endFound_ && rel >= len + endWindow_)
            {
                char message[160];
                std::snprintf(message, sizeof message,
                              "can't find accurate end,trim start:%d, trim end:%d, trimend "
                              "feature:%d",
                              trimStart_, trimEnd_, endFeature_);
                RecordError(kErrGeneral, __LINE__, message);
                endFound_ = true;
            }
            if (endFound_)
            {
                endTime_ = v->GetTime();
                endDuration_ = v->GetFrameDuration();
                endDelivered_ = true;
            }
        }
        if (video)
            *video = v;
        anyVideo_ = true;
        lastVideoTime_ = v->GetTime();
        lastVideoDuration_ = v->GetFrameDuration();
        if (videoTime)
            *videoTime = lastVideoTime_ - offset_;
    }
    return true;
}

int64_t CAccruateTrimedAVSource::CutEnd() const
{
    return (static_cast<int64_t>(endTime_) + endDuration_) * 10000;
}

bool CAccruateTrimedAVSource::DeliverTail(IRawAudioFrame** audio, int64_t* audioTime)
{
    const int64_t cut = CutEnd();
    // Without any picture there is no end frame to cut at: the held audio goes out whole.
    const bool cutting = anyVideo_;
    for (;;)
    {
        if (!heldAudio_.empty())
        {
            OwnedAudioFrame frame = std::move(heldAudio_.front());
            heldAudio_.pop_front();
            const int64_t ts = frame->GetTimestamp();
            if (cutting && ts >= cut)
            {
                heldAudio_.clear();
                continue;
            }
            if (cutting && ts + AudioFrameDuration(frame.get()) > cut)
            {
                frame.reset(CopyAudioRange(frame.get(), 0,
                                           SamplesIn(cut - ts, frame->GetSampleRate()), ts));
                heldAudio_.clear();
                if (frame->GetSampleCount() == 0)
                    continue;
            }
            IRawAudioFrame* out = frame.get();
            deliveredAudio_.push_back(std::move(frame));
            Emit(out, audio, audioTime);
            return true;
        }
        if (cutting && audioWanted_ && !innerEnded_ && audioEnd_ < cut)
        {
            // The end frame came before the audio that plays with it: read on for that audio,
            // passing over the pictures after the end.
            IRawVideoFrame* v = nullptr;
            IRawAudioFrame* a = nullptr;
            if (!inner_->ReadFrame(&v, &a, nullptr, nullptr, kStreamAudio))
            {
                innerEnded_ = true;
                continue;
            }
            if (v && static_cast<int64_t>(v->GetTime()) * 10000 >= cut + 10000000)
                innerEnded_ = true; // a second of pictures past the end brought no audio
            if (a)
            {
                OwnedAudioFrame copy(a->Clone());
                if (copy)
                    heldAudio_.push_back(std::move(copy));
            }
            continue;
        }
        if (cutting && audioWanted_ && audioEnd_ < cut)
        {
            const uint64_t missing = SamplesIn(cut - audioEnd_, CSilenceAudioFrame::kRate);
            if (missing > 0)
            {
                const uint64_t chunk =
                    static_cast<uint64_t>(kTailSilenceMs) * CSilenceAudioFrame::kRate / 1000;
                CSilenceAudioFrame* silence =
                    silence_->FillSamples(static_cast<uint32_t>(std::min(missing, chunk)));
                silence->SetTimestamp(audioEnd_);
                Emit(silence, audio, audioTime);
                return true;
            }
        }
        finished_ = true;
        finalPosition_ = cutting ? static_cast<int32_t>(cut / 10000) : inner_->GetPosition();
        return false;
    }
}

int32_t CAccruateTrimedAVSource::GetPosition()
{
    if (finished_)
        return finalPosition_;
    if (endFound_ && anyVideo_)
        return static_cast<int32_t>(CutEnd() / 10000);
    return inner_->GetPosition();
}

} // namespace Zentro
