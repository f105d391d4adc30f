/*
 * Plays one trimmed item of a clip, finding its first picture by fingerprint and leaving the
 * playing itself to an inner reader. The constructor only positions the clip source; the first
 * read runs the search, builds the inner reader and hands it the frames already taken from the
 * source. Later reads pass straight through, and the first one that fails ends the item for good.
 * Both readers move the same clip source, so the search and its seeks have to be over before the
 * inner reader plays. The lead and the silence rate take effect only when set before the first
 * read.
 */
#include "trim/accurate_trimmed_av_source.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/guard.h"
#include "base/log_message.h"
#include "trim/audio_cut.h"
#include "utils/frame_fingerprint.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace Zentro
{

namespace
{

constexpr int32_t kStartSearchLimit = kFingerprintSearchAfterMs; // past the expected start
// Counts reads of either kind, so a source that keeps delivering without reaching the wanted point
// cannot hold a loop for ever.
constexpr int32_t kAlignReads = 1000;
// Bounds the pictures held in memory while audio for the alignment is awaited.
constexpr size_t kAlignVideoFrames = 100;
constexpr int32_t kMatchDistance = 500;
constexpr int32_t kMatchTolerance = 10;

void RecordError(uint32_t code, uint32_t line, const char* message)
{
    if (IKeltoException* error = GetKeltoException())
        error->SetError(code, message, line, ZENTRO_ACCURATE_TRIM_MODULE);
}

} // namespace

CAccruateTrimedAVSource::CAccruateTrimedAVSource(
    IAVSource* clipSource, IAVSource* replaceSource, int32_t trimStart, int32_t trimEnd,
    int32_t startFeature, int32_t endFeature, int32_t offset, bool audioWanted, bool videoWanted,
    bool replaceLoop, uint32_t channels, std::string sourceName, int32_t replaceTrimStart,
    int32_t replaceTrimEnd, int32_t itemIndex, bool sharedReplace, int32_t length,
    int32_t sourcePosition)
    : innerArgs_{replaceSource,    replaceLoop,    channels,  std::move(sourceName),
                 replaceTrimStart, replaceTrimEnd, itemIndex, sharedReplace},
      clipSource_(clipSource), audioWanted_(audioWanted), videoWanted_(videoWanted),
      trimStart_(trimStart), trimEnd_(trimEnd), startFeature_(startFeature),
      endFeature_(endFeature), offset_(offset), length_(length),
      sourcePosition_(std::max(sourcePosition, trimStart))
{
    uint32_t hasVideo = 0, hasAudio = 0;
    if (clipSource_)
        clipSource_->GetStreams(&hasVideo, &hasAudio);
    // Without pictures there is nothing to recognise: the clip is trimmed by time, and a
    // search for video frames would only read the whole clip.
    searching_ = videoWanted_ && hasVideo != 0 && startFeature_ != 0;
    // A negative trimEnd_ names no end time to compare the last picture with, so the end check is
    // off.
    checksEnd_ = videoWanted_ && hasVideo != 0 && endFeature_ != 0 && trimEnd_ >= 0;
    // The search is placed by the trim start even when play begins later, because the distance
    // into the item is counted from the start frame it finds.
    if (searching_)
        searchStart_ = PositionForStart(trimStart_);
    else if (clipSource_)
        clipSource_->Seek(static_cast<uint32_t>(std::max(sourcePosition_, 0)));
    audioFromReplacement_ = audioWanted_ && replaceSource != nullptr;
}

CAccruateTrimedAVSource::~CAccruateTrimedAVSource()
{
    // inner_ is declared first and would be destroyed last; the reset lets it go before the queues
    // and the arguments it was made from.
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
    return static_cast<int32_t>(PlaneFingerprint(data, pitch, rows));
}

bool CAccruateTrimedAVSource::FeatureMatches(int32_t f, int32_t d, int32_t F)
{
    if (f == F)
        return true;
    // Widened to 64 bits, as the difference of two int32_t features can overflow. An equal feature
    // matches at any distance; a near one needs both limits, which are exclusive: features 1005
    // and 1000 match at 499 ms but not at 500.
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
        // With the 3000 ms window a trim start of 5000 gives 2000, and one of 2000 gives 0 instead
        // of a negative position.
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
    // Milliseconds become samples, rounded down: at 48000 Hz a start of 20 ms is sample 960, and
    // the timestamp moves on by 200000 units of 100 ns.
    const uint64_t first = rate * static_cast<uint64_t>(std::max(startMs, 0)) / 1000;
    const uint64_t end =
        endMs == -1 ? kToFrameEnd : rate * static_cast<uint64_t>(std::max(endMs, 0)) / 1000;
    return CopyAudioRange(frame, first, end,
                          frame->GetTimestamp() + static_cast<int64_t>(startMs) * 10000);
}

void CAccruateTrimedAVSource::SetFollowReadRequest(bool flag)
{
    // Kept as well as passed on, since the inner reader may not exist yet; Start gives it the
    // stored value.
    followReadRequest_ = flag;
    if (inner_)
        inner_->SetFollowReadRequest(flag);
}

void CAccruateTrimedAVSource::SetLead(int32_t lead)
{
    // The lead cannot reach back before the trim start: with trim start 1000 and position 1400, a
    // lead of 600 becomes 400.
    lead_ = sourcePosition_ > trimStart_ ? std::min(std::max(lead, 0), sourcePosition_ - trimStart_)
                                         : 0;
    // While a search is due its starting position must stay as it is; Start subtracts the lead in
    // its own seek afterwards.
    if (!searching_ && lead_ > 0 && clipSource_)
        clipSource_->Seek(static_cast<uint32_t>(sourcePosition_ - lead_));
}

void CAccruateTrimedAVSource::Start()
{
    int32_t startTime = trimStart_;
    bool found = false;
    if (searching_)
    {
        // A search cut short by an error keeps the start frame it already found.
        GuardedVoid(ZENTRO_ACCURATE_TRIM_MODULE, __LINE__, [&] { found = FindStartFrame(); });
        found = found && !startVideo_.empty();
        if (found)
        {
            startTime = startVideo_.front()->GetTime();
        }
        else
        {
            LogMessage(kLogLevelPlugin, ZENTRO_ACCURATE_TRIM_MODULE, __LINE__,
                       "can't find accurate frame feature %d near %d ms of %s: trimmed by time",
                       startFeature_, trimStart_, innerArgs_.sourceName.c_str());
        }
        // The queued frames begin at the start frame, so they serve only when play begins there
        // too. Otherwise, or when nothing was found, the search has moved the source and it must
        // be positioned again.
        if (found && sourcePosition_ == trimStart_)
        {
            AlignAudio();
        }
        else
        {
            // Play goes on from where straight play would be: as far past the start frame as
            // the position asked for lies past the trim start.
            startVideo_.clear();
            startAudio_.clear();
            // With trim start 10000, start frame 10040, position 12000 and lead 200, the seek goes
            // to 11840. Without a match startTime is still the trim start, which gives the
            // position asked for less the lead.
            clipSource_->Seek(static_cast<uint32_t>(
                std::max(startTime + (sourcePosition_ - trimStart_) - lead_, 0)));
        }
    }
    startTime_ = startTime + (sourcePosition_ - trimStart_);
    // Counted from the start frame and not from where play begins, so a seek into the item does
    // not move its end: start 10040 and length 5000 end at 15040. The sum is made in 64 bits and
    // capped.
    const int32_t end = length_ < 0 ? -1
                                    : static_cast<int32_t>(std::min<int64_t>(
                                          INT32_MAX, static_cast<int64_t>(startTime) + length_));
    inner_ = std::make_unique<CTrimedAVSource>(
        clipSource_, innerArgs_.replaceSource, startTime, end, offset_, audioWanted_, videoWanted_,
        innerArgs_.replaceLoop, innerArgs_.channels, innerArgs_.sourceName,
        innerArgs_.replaceTrimStart, innerArgs_.replaceTrimEnd, innerArgs_.itemIndex,
        innerArgs_.sharedReplace,
        // The item's own sound goes on from as far into the item as play begins (after a
        // seek), not from where the start frame lies against the trim start.
        innerArgs_.sharedReplace ? offset_ : std::max(0, sourcePosition_ - trimStart_));
    inner_->SetFollowReadRequest(followReadRequest_);
    inner_->SetSilenceRate(innerArgs_.silenceRate);
    inner_->StartAt(startTime_);
    if (lead_ > 0)
        inner_->ResumeAt(startTime + (sourcePosition_ - trimStart_));
    // These frames are already gone from the source, so the inner reader gets them in the order
    // they were read. Without a search both queues are empty.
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
}

bool CAccruateTrimedAVSource::FindStartFrame()
{
    // Among the frames whose feature equals the start feature, the one nearest the trim time
    // wins: a still lead-in (colour bars, a title, black) repeats one picture for seconds.
    // Without an exact match the first near match wins, as before. The best candidate is kept;
    // when frames were read past it, the source goes back to it once the search is over.
    OwnedVideoFrame best;
    bool bestExact = false;
    int64_t bestDistance = 0;
    bool readPastBest = false;
    int32_t first = 0;
    for (;;)
    {
        AVReadResult result;
        InitReadResult(&result);
        if (!clipSource_ || !clipSource_->ReadFrame(&result, kStreamVideo, -1))
        {
            // The clip ended during the search: recorded when it ended before any match.
            if (!best)
                RecordError(kErrGeneral, __LINE__, "read to end");
            break;
        }
        if (!result.frame)
            continue;
        // Audio can arrive although video was asked for. It is cloned, because the result belongs
        // to the source only until its next read, and kept for AlignAudio.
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
        // d counts from 3000 ms after the first picture read, distance from the trim start: with a
        // first picture at 7000 and trim start 10000, a picture at 10040 gives 40 for both.
        const int64_t d = static_cast<int64_t>(time) - first - startWindow_;
        const int64_t distance = std::llabs(static_cast<int64_t>(time) - trimStart_);
        // No later frame lies nearer the trim time than an exact match already found.
        if (d > kStartSearchLimit ||
            (bestExact && static_cast<int64_t>(time) - trimStart_ >= bestDistance))
        {
            // An exact match at 9900 for trim start 10000 keeps the search going until a picture
            // at 10100 or later, which can no longer be nearer. That picture has been consumed, so
            // the source must go back.
            readPastBest = best != nullptr; // this frame is gone from the source
            break;
        }
        const int32_t feature = Feature(frame);
        const bool exact = feature == startFeature_;
        // An exact match replaces a near one, and another exact one only when strictly nearer; a
        // near match counts only while nothing is held.
        const bool better =
            exact ? !bestExact || distance < bestDistance
                  : !best && FeatureMatches(feature, static_cast<int32_t>(d), startFeature_);
        if (better)
        {
            OwnedVideoFrame copy(frame->Clone());
            if (!copy)
                return false;
            best = std::move(copy);
            bestExact = exact;
            bestDistance = distance;
            // The source now stands right after the new candidate, so no return is needed unless
            // another picture is read.
            readPastBest = false;
        }
        else if (best)
        {
            readPastBest = true;
        }
        // Nothing can beat an exact match at the trim time, and stopping here spares the seek
        // back.
        if (exact && distance == 0)
            break;
    }
    if (!best)
        return false;
    if (readPastBest)
        return ReturnTo(std::move(best));
    // The match was the last picture read, so the source simply goes on behind it and the audio
    // collected stays valid.
    startVideo_.push_back(std::move(best));
    return true;
}

bool CAccruateTrimedAVSource::ReturnTo(OwnedVideoFrame best)
{
    const int32_t time = best->GetTime();
    OwnedVideoFrame frame;
    // The search started where the source landed at or before the match.
    for (const int32_t at : {time, searchStart_})
    {
        // Audio from the search or from the first attempt would come twice once the source is read
        // again from an earlier place.
        startAudio_.clear();
        if (!clipSource_->Seek(static_cast<uint32_t>(std::max(at, 0))))
            continue;
        frame = ReadUpTo(time);
        // ReadUpTo may give a later picture. If a seek to 10040 lands at 10500, the second round
        // starts from searchStart_ and reads on to 10040.
        if (frame && frame->GetTime() == time)
        {
            startVideo_.push_back(std::move(frame));
            return true;
        }
    }
    // Every seek lands past the match: the copy held starts the item, and the frame the source
    // gave after it follows (the ones between are out of the source's reach).
    startVideo_.push_back(std::move(best));
    // Empty when the last attempt ran into the end of the clip or the read limit.
    if (frame)
        startVideo_.push_back(std::move(frame));
    return true;
}

OwnedVideoFrame CAccruateTrimedAVSource::ReadUpTo(int32_t time)
{
    for (int32_t i = 0; i < kAlignReads; ++i)
    {
        AVReadResult result;
        InitReadResult(&result);
        if (!clipSource_->ReadFrame(&result, kStreamVideo, -1))
            return nullptr;
        if (result.kind == kStreamAudio && result.frame)
        {
            OwnedAudioFrame copy(static_cast<IRawAudioFrame*>(result.frame)->Clone());
            if (copy)
                startAudio_.push_back(std::move(copy));
            continue;
        }
        if (result.kind != kStreamVideo || !result.frame)
            continue;
        auto* frame = static_cast<IRawVideoFrame*>(result.frame);
        // A host that lands early on a seek reads on to the frame.
        if (frame->GetTime() < time)
            continue;
        return OwnedVideoFrame(frame->Clone());
    }
    return nullptr;
}

bool CAccruateTrimedAVSource::AlignStep(int32_t t0, bool noMoreAudio)
{
    if (startAudio_.empty())
        return noMoreAudio;
    // The end of a lone frame is taken from its successor's start, so one more read is needed
    // first.
    if (startAudio_.size() < 2 && !noMoreAudio)
        return false;
    IRawAudioFrame* front = startAudio_.front().get();
    // Timestamps are in units of 100 ns; dividing by 10000 gives the milliseconds t0 is in.
    const int64_t a0 = front->GetTimestamp() / 10000;
    if (a0 >= t0)
        return true;
    // The next frame's start bounds this one; the last frame of the clip ends with its samples.
    const int64_t next = startAudio_.size() >= 2
                             ? startAudio_[1]->GetTimestamp()
                             : front->GetTimestamp() + AudioFrameDuration(front);
    // With t0 10040, a frame from 10030 to 10051 loses its first 10 ms. If the cut gives nothing,
    // the whole frame stays.
    if (t0 < next / 10000)
    {
        OwnedAudioFrame cut(CutAudio(front, static_cast<int32_t>(t0 - a0), -1));
        if (cut)
            startAudio_.front() = std::move(cut);
        return true;
    }
    // The frame ends at or before t0 and is dropped; false asks the caller for another step.
    startAudio_.pop_front();
    return false;
}

void CAccruateTrimedAVSource::AlignAudio()
{
    // Needs a start frame in startVideo_, which Start has checked before calling.
    const int32_t t0 = startVideo_.front()->GetTime();
    if (!audioWanted_ || audioFromReplacement_)
    {
        startAudio_.clear();
        return;
    }
    // Each pass tries one step and then reads one frame. When either limit is reached, the queues
    // go on as they stand.
    for (int32_t i = 0; i < kAlignReads && startVideo_.size() < kAlignVideoFrames; ++i)
    {
        if (AlignStep(t0, false))
            return;
        AVReadResult result;
        InitReadResult(&result);
        // At the end of the audio the inner loop cannot hang: each step either completes or drops
        // one frame, and an empty queue counts as complete.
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
            // Pictures met while reading audio follow the start frame and would be lost if they
            // were not queued.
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
    // Cleared before the guard, so a read that stops before delivering leaves no pointer from an
    // earlier call.
    if (video)
        *video = nullptr;
    if (audio)
        *audio = nullptr;
    return Guarded(false, ZENTRO_ACCURATE_TRIM_MODULE, __LINE__,
                   [&] { return Read(video, audio, videoTime, audioTime, wantedKind); });
}

bool CAccruateTrimedAVSource::Read(IRawVideoFrame** video, IRawAudioFrame** audio,
                                   int32_t* videoTime, int64_t* audioTime, uint32_t wantedKind)
{
    if (finished_)
        return false;
    if (!inner_)
        Start();
    int32_t time = 0;
    if (inner_->ReadFrame(video, audio, &time, audioTime, wantedKind))
    {
        if (video && *video)
        {
            if (videoTime)
                *videoTime = time;
            if (checksEnd_)
            {
                // Which picture is the last is known only when the inner reader stops, so every
                // delivered one is fingerprinted. Its time is turned back into source time for the
                // comparison with trimEnd_.
                lastFeature_ = Feature(*video);
                lastTime_ = startTime_ + time;
            }
        }
        return true;
    }
    // A false from the inner reader is final, whether end or failure. Its position is kept for
    // GetPosition, and the end check runs once.
    finished_ = true;
    finalPosition_ = inner_->GetPosition();
    CheckEndFrame();
    return false;
}

void CAccruateTrimedAVSource::CheckEndFrame() const
{
    if (!checksEnd_)
        return;
    // A negative feature means no picture was fingerprinted, and the note then gives -1 as its
    // time. A mismatch is only logged and does not change what was played.
    if (lastFeature_ >= 0 && FeatureMatches(lastFeature_, lastTime_ - trimEnd_, endFeature_))
        return;
    LogMessage(kLogLevelPlugin, ZENTRO_ACCURATE_TRIM_MODULE, __LINE__,
               "can't find accurate end frame feature %d near %d ms of %s: the last picture "
               "is at %d ms",
               endFeature_, trimEnd_, innerArgs_.sourceName.c_str(),
               lastFeature_ >= 0 ? lastTime_ : -1);
}

int32_t CAccruateTrimedAVSource::GetPosition()
{
    if (finished_)
        return finalPosition_;
    // Before the first read there is no inner reader to ask, so the item's offset stands for the
    // position.
    if (!inner_)
        return offset_;
    return inner_->GetPosition();
}

} // namespace Zentro
