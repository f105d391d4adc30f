// CAccruateTrimedAVSource: the clip reader for items that name their first and last picture by
// frame feature. It positions the clip source 3000 ms ahead of the trim start, searches for the
// frame matching the start feature, drops the audio before it and cuts the straddling frame,
// hands the start to an inner CTrimedAVSource, and near the trim end holds back audio while it
// watches the video for the frame matching the end feature. The clip ends with that frame; the
// audio ends at the end of that frame (its time plus its duration), cut to the sample, and
// GetPosition then reports exactly that point.
//
// Items whose clip has no video to fingerprint (or whose video is not wanted) are trimmed by
// time by the inner reader, with the exact trim end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "trim/frame_ptr.h"
#include "trim/raw_audio_frame.h"
#include "trim/silence_audio_frame.h"
#include "trim/trimmed_av_source.h"
#include "zentro/interfaces.h"

namespace Zentro
{

#define ZENTRO_ACCURATE_TRIM_MODULE "AccurateTrimedAVSource"

class CAccruateTrimedAVSource final : public ITrimedAVSource
{
public:
    // The CTrimedAVSource arguments with the two features after trimEnd. Positions the clip
    // source (PositionForStart), replacing whatever position it had.
    CAccruateTrimedAVSource(IAVSource* clipSource, IAVSource* replaceSource, int32_t trimStart,
                            int32_t trimEnd, int32_t startFeature, int32_t endFeature,
                            int32_t offset, bool audioWanted, bool videoWanted, bool replaceLoop,
                            uint32_t channels, std::string sourceName, int32_t replaceTrimStart,
                            int32_t replaceTrimEnd, int32_t itemIndex, bool sharedReplace,
                            int32_t replaceStart = 0);
    CAccruateTrimedAVSource(const CAccruateTrimedAVSource&) = delete;
    CAccruateTrimedAVSource& operator=(const CAccruateTrimedAVSource&) = delete;
    ~CAccruateTrimedAVSource();

    // Runs inside a guard: an escaping error is recorded in the thread's error object and
    // gives false. Time outs are the delivered frame's timeline time minus offset.
    bool ReadFrame(IRawVideoFrame** video, IRawAudioFrame** audio, int32_t* videoTime,
                   int64_t* audioTime, uint32_t wantedKind) override;
    int32_t GetPosition() override;
    void SetFollowReadRequest(bool flag) override { inner_->SetFollowReadRequest(flag); }
    void Destroy() override { delete this; }

    // A new frame (delete on release, owning its samples) holding the samples from startMs to
    // endMs (-1: to the end) of frame, measured from its start; the range is clamped to the
    // frame's data. Timestamp: the frame's + startMs × 10000.
    static CRawAudioFrame* CutAudio(IRawAudioFrame* frame, int32_t startMs, int32_t endMs);
    // The frame feature: the 32-bit sum of plane 0's data[i × pitch + i], i < min(300, rows).
    // A null frame records 10021003 "Bad pointer" and gives -1.
    static int32_t Feature(IRawVideoFrame* frame);
    // Feature f at distance d ms from the point searched for matches F when f == F, or when
    // |d| < 500 and |f - F| < 10.
    static bool FeatureMatches(int32_t f, int32_t d, int32_t F);
    // Seeks the clip source to trimStart - 3000 (0 when trimStart <= 3000) and returns that
    // position when it has video and a start feature is set; otherwise seeks to trimStart and
    // returns -1. A null clip source records 10021003 "Bad pointer" and gives -1.
    int32_t PositionForStart(int32_t trimStart);

private:
    bool Read(IRawVideoFrame** video, IRawAudioFrame** audio, int32_t* videoTime,
              int64_t* audioTime, uint32_t wantedKind);
    void StartSearch();
    void FindStartFrame();
    void AlignAudio();
    // One alignment decision on startAudio's first frame against the start frame's time t0;
    // true when the alignment is complete. noMoreAudio: the clip's audio has ended.
    bool AlignStep(int32_t t0, bool noMoreAudio);
    // Hands frame out as the audio of this read (when audio is wanted).
    void Emit(IRawAudioFrame* frame, IRawAudioFrame** audio, int64_t* audioTime);
    // After the end frame: the rest of the audio up to the cut, then silence, then false.
    bool DeliverTail(IRawAudioFrame** audio, int64_t* audioTime);
    int64_t CutEnd() const; // timeline 100 ns where the clip's audio ends

    std::unique_ptr<CTrimedAVSource> inner_;
    IAVSource* clipSource_;
    bool audioFromReplacement_ = false;
    bool audioWanted_;
    bool videoWanted_;
    int32_t startWindow_ = 3000;
    int32_t endWindow_ = 3000;
    int32_t trimStart_;
    int32_t startFeature_;
    int32_t trimEnd_;
    int32_t endFeature_;
    bool startSearchDone_ = false;
    AudioFrameQueue startAudio_;
    VideoFrameQueue startVideo_;
    AudioFrameQueue heldAudio_;
    AudioFrameQueue deliveredAudio_;
    bool endFound_ = false;
    bool endDelivered_ = false;
    int32_t endTime_ = 0;
    int32_t lastVideoTime_ = 0;
    int32_t offset_;
    // Mends of the end: where the delivered audio ends, the end frame's duration, the last
    // video frame's duration, and silence for audio that stops short of the end.
    bool accurate_ = true;     // the clip has video to fingerprint and video is wanted
    bool endActive_ = false;   // an end feature with a usable trim range
    bool anyVideo_ = false;    // a video frame has been delivered
    int64_t audioEnd_ = 0;     // timeline 100 ns where the last delivered audio ends
    uint32_t endDuration_ = 0; // duration of the end frame
    uint32_t lastVideoDuration_ = 0;
    bool innerEnded_ = false;
    bool finished_ = false;
    int32_t finalPosition_ = 0;
    std::unique_ptr<CSilenceAudioFrame> silence_;
};

} // namespace Zentro
