#include "trim/trimmed_av_source.h"

#include <algorithm>

#include "trim/audio_cut.h"

namespace Zentro
{

namespace
{

constexpr uint32_t kSilenceChunkMs = 66;
constexpr int32_t kPrimingReads = 70;
constexpr int64_t kUnitsPerSecond = 10000000; // 100 ns units
constexpr int64_t kUnitsPerMs = 10000;
// How far a source's sound may run ahead of its pictures (muxers interleave within ~10 s): once
// the sound read past the clip's end is this much later than the end, no picture of the clip
// can follow.
constexpr int64_t kPictureLagMs = 30000;

// Whole samples at rate that fit in length (100 ns units); 0 for a negative length.
uint64_t SamplesIn(int64_t length, uint32_t rate)
{
    return length > 0 ? static_cast<uint64_t>(length) * rate / kUnitsPerSecond : 0;
}

} // namespace

CTrimedAVSource::CTrimedAVSource(IAVSource* clipSource, IAVSource* replaceSource, int32_t trimStart,
                                 int32_t trimEnd, int32_t offset, bool audioWanted,
                                 bool videoWanted, bool replaceLoop, uint32_t channels,
                                 std::string sourceName, int32_t replaceTrimStart,
                                 int32_t replaceTrimEnd, int32_t itemIndex, bool sharedReplace,
                                 int32_t replaceStart)
    : clipSource_(clipSource), trimStart_(trimStart), trimEnd_(trimEnd), offset_(offset),
      offset100ns_(static_cast<int64_t>(offset) * kUnitsPerMs), audioWanted_(audioWanted),
      videoWanted_(videoWanted), sourceName_(std::move(sourceName)), replaceSource_(replaceSource),
      replaceLoop_(replaceLoop), sharedReplace_(sharedReplace)
{
    silenceChannels_ = channels ? channels : 2;
    silence_ = std::make_unique<CSilenceAudioFrame>(silenceChannels_);
    uint32_t hasVideo = 0, hasAudio = 0;
    if (clipSource_)
        clipSource_->GetStreams(&hasVideo, &hasAudio);
    audioFromClip_ = audioWanted_ && !replaceSource_ && hasAudio != 0;
    audioFromReplacement_ = audioWanted_ && replaceSource_ != nullptr;
    if (audioFromReplacement_)
        replaceReader_.Open(replaceSource_, replaceLoop, replaceTrimStart, replaceTrimEnd,
                            itemIndex, sharedReplace, replaceStart);
    // Where reading begins when the positioned source delivers nothing at all.
    if (HasTrimEnd() && clipSource_)
        openPosition_ = static_cast<int32_t>(clipSource_->GetPosition());
}

CTrimedAVSource::~CTrimedAVSource() = default;

void CTrimedAVSource::HandOverVideo(OwnedVideoFrame frame)
{
    if (frame)
        readAheadVideo_.push_back(std::move(frame));
}

void CTrimedAVSource::HandOverAudio(OwnedAudioFrame frame)
{
    if (frame)
        readAheadAudio_.push_back(std::move(frame));
}

void CTrimedAVSource::StartAt(int32_t sourceMs)
{
    openPosition_ = sourceMs;
}

void CTrimedAVSource::ResumeAt(int32_t sourceMs)
{
    resume_ = std::max(sourceMs, trimStart_);
    openPosition_ = resume_;
}

int32_t CTrimedAVSource::SoundStart() const
{
    if (resume_ >= 0)
        return resume_;
    return HasTrimEnd() ? std::max(openPosition_, trimStart_) : -1;
}

void CTrimedAVSource::SetSilenceRate(uint32_t rate)
{
    silence_ = std::make_unique<CSilenceAudioFrame>(silenceChannels_, rate);
}

IRawAudioFrame* CTrimedAVSource::DropBeforeStart(IRawAudioFrame* frame)
{
    const int64_t rate = frame->GetSampleRate();
    const int32_t from = SoundStart();
    if (from < 0 || rate <= 0)
        return frame;
    // The sample at the start is the first one whose time is at or after it.
    const int64_t first = (static_cast<int64_t>(from) * rate + 999) / 1000;
    const int64_t start = (frame->GetTimestamp() * rate + kUnitsPerSecond / 2) / kUnitsPerSecond;
    if (start >= first)
        return frame;
    const uint64_t drop = static_cast<uint64_t>(first - start);
    if (drop >= frame->GetSampleCount())
        return nullptr;
    OwnedAudioFrame cut(CopyAudioRange(frame, drop, kToFrameEnd, first * kUnitsPerSecond / rate));
    IRawAudioFrame* kept = cut.get();
    deliveredAudio_.push_back(std::move(cut));
    return kept;
}

std::string CTrimedAVSource::SourceExtension(const std::string& sourceName)
{
    const size_t dot = sourceName.rfind('.');
    const size_t query = sourceName.rfind('?');
    if (dot == std::string::npos || query == std::string::npos || dot > query)
        return std::string();
    std::string ext = sourceName.substr(dot, query - dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

int64_t CTrimedAVSource::EndLength() const
{
    return std::max<int64_t>(0, static_cast<int64_t>(trimEnd_) * kUnitsPerMs - base100ns_);
}

bool CTrimedAVSource::ReadFrame(IRawVideoFrame** video, IRawAudioFrame** audio, int32_t* videoTime,
                                int64_t* audioTime, uint32_t wantedKind)
{
    IRawVideoFrame* videoOut = nullptr;
    IRawAudioFrame* audioOut = nullptr;
    int32_t videoTimeOut = 0;
    int64_t audioTimeOut = 0;
    bool delivered = false;
    bool silenceState = false;
    while (!ended_ && !delivered)
    {
        switch (state_)
        {
        case State::Priming:
            Prime();
            break;
        case State::Silence:
            audioOut = SilenceStep();
            silenceState = audioOut != nullptr;
            break;
        case State::Running:
            if (!RunningStep(&videoOut, &audioOut, &videoTimeOut, &audioTimeOut, wantedKind))
                ended_ = true;
            break;
        }
        delivered = videoOut || audioOut;
    }
    if (video)
        *video = videoOut;
    if (audio)
        *audio = audioOut;
    // Silence frames leave the time outs untouched.
    if (videoOut && videoTime)
        *videoTime = videoTimeOut;
    if (audioOut && audioTime && !silenceState)
        *audioTime = audioTimeOut;
    return delivered;
}

void CTrimedAVSource::Prime()
{
    for (int32_t i = 0; i < kPrimingReads && clipSource_; ++i)
    {
        int32_t kind = 0;
        if (audioFromClip_ && readAheadAudio_.empty())
            kind = kStreamAudio;
        else if (videoWanted_ && readAheadVideo_.empty())
            kind = kStreamVideo;
        else
            break;
        AVReadResult result;
        InitReadResult(&result);
        if (!clipSource_->ReadFrame(&result, kind, -1))
            break;
        // A Clone that fails has recorded its error; the frame is not kept.
        if (result.kind == kStreamVideo && result.frame && videoWanted_)
            HandOverVideo(OwnedVideoFrame(static_cast<IRawVideoFrame*>(result.frame)->Clone()));
        else if (result.kind == kStreamAudio && result.frame && audioFromClip_)
        {
            if (IRawAudioFrame* kept = DropBeforeStart(static_cast<IRawAudioFrame*>(result.frame)))
                HandOverAudio(OwnedAudioFrame(kept->Clone()));
            deliveredAudio_.clear();
        }
    }

    const bool haveVideo =
        !readAheadVideo_.empty() && readAheadVideo_.front()->GetTime() != kNoFrameTime;
    const bool haveAudio = !readAheadAudio_.empty();
    const int32_t v = haveVideo ? readAheadVideo_.front()->GetTime() : 0;
    const int64_t audioTs = haveAudio ? readAheadAudio_.front()->GetTimestamp() : 0;
    const int32_t a = static_cast<int32_t>(audioTs / kUnitsPerMs);
    state_ = State::Running;
    silenceOwed_ = 0;
    if (HasTrimEnd())
    {
        // The share begins where the timeline says, not at the first frame the source gives:
        // a picture that comes later covers the gap, and sound that comes later is preceded by
        // silence to the sample (sound from before it was dropped as it came in), so the clip
        // holds exactly the samples of its share, however its source's streams begin and
        // wherever a seek landed.
        baseTime_ = std::max(openPosition_, trimStart_);
        base100ns_ = static_cast<int64_t>(baseTime_) * kUnitsPerMs;
        leadSilenceEnd_ = haveAudio && !audioFromReplacement_ ? audioTs - base100ns_ : 0;
        if (leadSilenceEnd_ > 0)
            state_ = State::Silence;
    }
    else
    {
        // A clip of unknown length begins with its first frame.
        if (haveVideo && haveAudio)
            baseTime_ = std::min(v, a);
        else if (haveVideo)
            baseTime_ = v;
        else if (haveAudio)
            baseTime_ = a;
        else
            baseTime_ = 0;
        base100ns_ = static_cast<int64_t>(baseTime_) * kUnitsPerMs;
        if (haveVideo && haveAudio && v < a)
        {
            silenceOwed_ = a - v;
            state_ = State::Silence;
        }
        if (!videoWanted_ && audioFromClip_ && trimStart_ == 0 && haveAudio)
        {
            // An audio-only clip read from its start keeps the audio where the file puts it:
            // the clip's time begins at 0 and the lead is silence.
            silenceOwed_ = std::max(a, 0);
            baseTime_ = 0;
            base100ns_ = 0;
            if (silenceOwed_ != 0)
                state_ = State::Silence;
        }
        if (resume_ >= 0)
        {
            // The clip's time begins at the resume point, as straight play's would run
            // through it; the pictures read before it come early, and sound that starts later
            // than it is preceded by silence.
            baseTime_ = resume_;
            base100ns_ = static_cast<int64_t>(resume_) * kUnitsPerMs;
            state_ = State::Running;
            silenceOwed_ = 0;
            if (haveVideo && haveAudio && a > resume_)
            {
                silenceOwed_ = a - resume_;
                state_ = State::Silence;
            }
        }
    }
    if (audioFromReplacement_)
    {
        state_ = State::Running;
        silenceOwed_ = 0;
        readAheadAudio_.clear();
    }
}

IRawAudioFrame* CTrimedAVSource::SilenceStep()
{
    if (leadSilenceEnd_ > 0)
    {
        // Silence before sound that starts late, counted in samples, never past the share.
        const uint64_t missing =
            SamplesIn(std::min(leadSilenceEnd_, EndLength()) - audioPos_, silence_->Rate());
        const uint64_t chunk = static_cast<uint64_t>(kSilenceChunkMs) * silence_->Rate() / 1000;
        if (missing <= chunk)
        {
            leadSilenceEnd_ = 0;
            state_ = State::Running;
        }
        if (missing == 0)
            return nullptr;
        CSilenceAudioFrame* frame =
            silence_->FillSamples(static_cast<uint32_t>(std::min(missing, chunk)));
        Account(frame);
        return frame;
    }
    uint32_t ms = 0;
    if (silenceOwed_ >= static_cast<int32_t>(kSilenceChunkMs) + 1)
    {
        ms = kSilenceChunkMs;
        silenceOwed_ -= kSilenceChunkMs;
    }
    else
    {
        ms = static_cast<uint32_t>(std::max(silenceOwed_, 0));
        silenceOwed_ = 0;
        state_ = State::Running;
    }
    uint64_t samples = static_cast<uint64_t>(ms) * silence_->Rate() / 1000;
    if (HasTrimEnd() && endSilence_)
    {
        // The end fill is counted in samples, so the clip's audio ends exactly at its end.
        const uint64_t missing = SamplesIn(EndLength() - audioPos_, silence_->Rate());
        const uint64_t chunk = static_cast<uint64_t>(kSilenceChunkMs) * silence_->Rate() / 1000;
        samples = std::min(missing, chunk);
        state_ = missing > chunk ? State::Silence : State::Running;
        silenceOwed_ = state_ == State::Silence ? 1 : 0;
        if (samples == 0)
            return nullptr;
    }
    else if (HasTrimEnd() && audioWanted_)
    {
        // The clip's audio never runs past its trim end; the end fill stops exactly there.
        samples = std::min(samples, SamplesIn(EndLength() - audioPos_, silence_->Rate()));
        if (samples == 0)
        {
            silenceOwed_ = 0;
            state_ = State::Running;
            return nullptr;
        }
    }
    CSilenceAudioFrame* frame = silence_->FillSamples(static_cast<uint32_t>(samples));
    Account(frame);
    return frame;
}

void CTrimedAVSource::Account(IRawAudioFrame* frame)
{
    const uint32_t rate = frame->GetSampleRate();
    if (rate != currentRate_)
    {
        if (currentRate_ != 0)
            timeBeforeRate_ +=
                static_cast<int64_t>(samplesAtRate_ * kUnitsPerSecond / currentRate_);
        currentRate_ = rate;
        samplesAtRate_ = 0;
    }
    frame->SetTimestamp(audioPos_ + offset100ns_);
    samplesAtRate_ += frame->GetSampleCount();
    if (currentRate_ != 0)
        audioPos_ =
            static_cast<int64_t>(samplesAtRate_ * kUnitsPerSecond / currentRate_) + timeBeforeRate_;
}

IRawAudioFrame* CTrimedAVSource::CapAudio(IRawAudioFrame* frame)
{
    if (!HasTrimEnd())
        return frame;
    const uint64_t left = SamplesIn(EndLength() - audioPos_, frame->GetSampleRate());
    if (left == 0)
        return nullptr;
    if (frame->GetSampleCount() <= left)
        return frame;
    OwnedAudioFrame cut(CopyAudioRange(frame, 0, left, frame->GetTimestamp()));
    IRawAudioFrame* kept = cut.get();
    deliveredAudio_.push_back(std::move(cut));
    return kept;
}

bool CTrimedAVSource::EndOfClip()
{
    if (endSilence_)
        return false;
    endSilence_ = true;
    if (HasTrimEnd())
    {
        const int64_t missing = EndLength() - audioPos_;
        if (audioWanted_ && SamplesIn(missing, silence_->Rate()) > 0)
        {
            silenceOwed_ = static_cast<int32_t>((missing + kUnitsPerMs - 1) / kUnitsPerMs);
            state_ = State::Silence;
            return true;
        }
        return false;
    }
    // Without a trim end the audio is filled up to 33 ms past the last video frame.
    const int64_t target = (static_cast<int64_t>(lastVideoTime_) + 33) * kUnitsPerMs;
    if (audioWanted_ && videoWanted_ && target > audioPos_)
    {
        silenceOwed_ = static_cast<int32_t>((target - audioPos_) / kUnitsPerMs);
        if (silenceOwed_ != 0)
        {
            state_ = State::Silence;
            return true;
        }
    }
    return false;
}

bool CTrimedAVSource::RunningStep(IRawVideoFrame** video, IRawAudioFrame** audio,
                                  int32_t* videoTime, int64_t* audioTime, uint32_t wantedKind)
{
    deliveredVideo_.clear();
    deliveredAudio_.clear();
    if (endSilence_)
        return false;
    Chosen chosen;
    if (!ChooseFrame(&chosen, wantedKind))
        return EndOfClip();
    if (chosen.audio)
        CountAudio(chosen.audio, chosen.fromClip, audio, audioTime);
    else if (chosen.video)
        RetimeVideo(chosen.video, video, videoTime);
    return true;
}

bool CTrimedAVSource::ChooseFrame(Chosen* chosen, uint32_t wantedKind)
{
    const bool videoFinished = !videoWanted_ || videoDone_;
    const bool audioFinished = audioFromClip_ ? audioDone_
                               : audioFromReplacement_
                                   ? SamplesIn(EndLength() - audioPos_, silence_->Rate()) == 0
                                   : true;
    if (!readAheadAudio_.empty())
    {
        chosen->audio = readAheadAudio_.front().get();
        chosen->fromClip = true;
        deliveredAudio_.push_back(std::move(readAheadAudio_.front()));
        readAheadAudio_.pop_front();
        return true;
    }
    if (!readAheadVideo_.empty())
    {
        chosen->video = readAheadVideo_.front().get();
        deliveredVideo_.push_back(std::move(readAheadVideo_.front()));
        readAheadVideo_.pop_front();
        return true;
    }
    if (HasTrimEnd() && videoFinished && audioFinished)
        return false;
    // Every stream the clip plays from has ended.
    if (!NeedsVideo() && !NeedsAudio() && !audioFromReplacement_)
        return false;
    if (audioFromReplacement_ && !(HasTrimEnd() && audioFinished) &&
        (!videoWanted_ || lastVideoTime_ > audioPos_ / kUnitsPerMs ||
         (HasTrimEnd() && videoFinished)))
    {
        // The timeline-wide track runs with the timeline: past its length it is silent. An
        // item's own track runs with the item; its reader gives silence past its end.
        if (sharedReplace_ && !replaceLoop_ &&
            (audioPos_ + offset100ns_) / kUnitsPerMs >
                static_cast<int64_t>(replaceSource_->GetDuration()))
            chosen->audio = silence_->Fill(kSilenceChunkMs);
        else
            chosen->audio = replaceReader_.Read(kSilenceChunkMs);
        return true;
    }

    int32_t kind = 0;
    if (videoWanted_ && audioWanted_ && audioFromClip_ &&
        (lastAudioSourceTs_ == INT64_MIN ||
         (lastVideoSourceTime_ != INT32_MIN &&
          lastAudioSourceTs_ / kUnitsPerMs - 500 < lastVideoSourceTime_)))
        kind = kStreamAudio;
    // After ResumeAt the pictures before the resume point, and the first one past it, come
    // before more sound: the picture on screen there is known only once the next one is read.
    if (resume_ >= 0 && videoWanted_ && NeedsVideo() &&
        (lastVideoSourceTime_ == INT32_MIN || lastVideoSourceTime_ <= resume_))
        kind = kStreamVideo;
    if (followReadRequest_)
        kind = static_cast<int32_t>(wantedKind);
    // One kind is complete or has ended in the source: read only the other one. When the
    // clip's sound is complete but the source's goes on, reading any kind takes that sound in
    // order (it is dropped) instead of leaving it to pile up in the source until a picture comes.
    if (kind != kStreamVideo && !NeedsAudio() && NeedsVideo())
        kind = SoundGoesOn() ? 0 : static_cast<int32_t>(kStreamVideo);
    else if (kind != kStreamAudio && !NeedsVideo() && NeedsAudio())
        kind = kStreamAudio;
    // With a trim end the clip ends by the times of its frames, not by the source's position,
    // so no frame before the trim end is lost. A source reports the end of the kind asked for
    // while the other kind may still have frames: the clip ends only when every kind it plays
    // from has ended.
    AVReadResult result;
    InitReadResult(&result);
    if (!clipSource_ || !clipSource_->ReadFrame(&result, kind, -1))
    {
        if (!clipSource_ || kind == 0)
            videoEnded_ = audioEnded_ = true;
        else if (kind == kStreamVideo)
            videoEnded_ = true;
        else
            audioEnded_ = true;
        if (!NeedsVideo() && !NeedsAudio() && audioFromReplacement_ && HasTrimEnd() &&
            !audioFinished)
        {
            // The replacement sound, not silence, fills the rest of the share.
            videoDone_ = true;
            return true;
        }
        return NeedsVideo() || NeedsAudio();
    }
    if (result.kind == kStreamAudio && result.frame && audioFromClip_)
    {
        chosen->audio = DropBeforeStart(static_cast<IRawAudioFrame*>(result.frame));
        chosen->fromClip = chosen->audio != nullptr;
    }
    else if (result.kind == kStreamVideo && result.frame && videoWanted_)
    {
        chosen->video = static_cast<IRawVideoFrame*>(result.frame);
    }
    return true;
}

void CTrimedAVSource::CountAudio(IRawAudioFrame* a, bool fromClip, IRawAudioFrame** audio,
                                 int64_t* audioTime)
{
    const int64_t ts = a->GetTimestamp();
    lastAudioSourceTs_ = ts;
    if (fromClip && HasTrimEnd() && ts / kUnitsPerMs >= trimEnd_)
    {
        audioDone_ = true;
        // Sound well past the end and no picture since: the source has none left for the clip
        // (a video track shorter than the sound, a source that gives only sound).
        if (NeedsVideo() && ts / kUnitsPerMs - trimEnd_ > kPictureLagMs)
            videoEnded_ = true;
        return;
    }
    if (fromClip && videoWanted_)
    {
        const int64_t rel = ts - static_cast<int64_t>(baseTime_) * kUnitsPerMs;
        const int32_t drift = static_cast<int32_t>((audioPos_ - rel) / kUnitsPerMs);
        if (drift != 0)
            driftHistory_.Add(static_cast<int32_t>(rel / kUnitsPerMs), drift);
    }
    IRawAudioFrame* kept = CapAudio(a);
    if (!kept)
    {
        audioDone_ = fromClip || audioDone_;
        return;
    }
    Account(kept);
    if (HasTrimEnd() && fromClip && SamplesIn(EndLength() - audioPos_, kept->GetSampleRate()) == 0)
        audioDone_ = true;
    *audio = kept;
    *audioTime = ts - static_cast<int64_t>(trimStart_) * kUnitsPerMs;
}

void CTrimedAVSource::RetimeVideo(IRawVideoFrame* v, IRawVideoFrame** video, int32_t* videoTime)
{
    int32_t t = v->GetTime();
    if (t == kNoFrameTime)
        t = lastVideoTime_ + baseTime_ + 33;
    if (HasTrimEnd() && t >= trimEnd_)
    {
        videoDone_ = true;
        return;
    }
    lastVideoSourceTime_ = t;
    int32_t rel = t - baseTime_;
    if (audioFromClip_)
    {
        if (SourceExtension(sourceName_) == ".mxf")
        {
            if (static_cast<int64_t>(rel) + 12500 < audioPos_ / kUnitsPerMs)
                rel += driftHistory_.Lookup(rel);
        }
        else
        {
            rel += driftHistory_.Lookup(rel);
        }
    }
    v->SetTime(rel + offset_);
    lastVideoTime_ = rel;
    *video = v;
    *videoTime = t - trimStart_;
    if (audioWanted_)
    {
        const int64_t gap = static_cast<int64_t>(lastVideoTime_) - audioPos_ / kUnitsPerMs;
        const int64_t threshold = (audioFromClip_ || audioFromReplacement_) ? 25000 : 132;
        if (gap > threshold)
        {
            silenceOwed_ = static_cast<int32_t>(gap);
            state_ = State::Silence;
        }
    }
}

int32_t CTrimedAVSource::GetPosition()
{
    if (ended_ && HasTrimEnd())
        return offset_ + static_cast<int32_t>(EndLength() / kUnitsPerMs);
    const int64_t audioMs = audioPos_ / kUnitsPerMs;
    if (audioWanted_ && lastVideoTime_ < audioMs)
        return static_cast<int32_t>(audioMs) + offset_;
    return lastVideoTime_ + offset_;
}

} // namespace Zentro
