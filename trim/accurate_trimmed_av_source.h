// CAccruateTrimedAVSource: the clip reader for items that name their first picture by frame
// feature. It positions the clip source 3000 ms ahead of the trim start, searches for the frame
// matching the start feature (among exact matches the one nearest the trim time, else the first
// near match), drops the audio before it and cuts the straddling frame, and hands the start to
// an inner CTrimedAVSource, which plays the item's share from that frame:
// `length` ms (the item's play_duration, which counts the end frame's own duration), so the
// item ends exactly where the timeline says. After a seek into the item (the source position
// asked for lies past the trim start) the search still finds the start frame, and play goes on
// from the same distance past it as straight play would be.
//
// A start feature that no frame in the search window has leaves the item trimmed by time, from
// its trim start (a note is logged). Items whose clip has no video to fingerprint (or whose
// video is not wanted) are trimmed by time by the inner reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "trim/frame_ptr.h"
#include "trim/raw_audio_frame.h"
#include "trim/trimmed_av_source.h"
#include "utils/frame_fingerprint.h"
#include "zentro/interfaces.h"

namespace Zentro
{

#define ZENTRO_ACCURATE_TRIM_MODULE "AccurateTrimedAVSource"

class CAccruateTrimedAVSource final : public ITrimedAVSource
{
public:
    // The CTrimedAVSource arguments with the two features after trimEnd, and after
    // sharedReplace: length, the ms of the item's share (-1: to the clip's end), and
    // sourcePosition, the source time where play begins (trimStart, or a later time after a
    // seek into the item). The share (length) already counts the end frame, so the item ends
    // after it by time; trimEnd and endFeature only tell whether the last picture is the one
    // the project names (a note is logged when it is not).
    // Positions the clip source (PositionForStart when it searches, else at sourcePosition),
    // replacing whatever position it had.
    CAccruateTrimedAVSource(IAVSource* clipSource, IAVSource* replaceSource, int32_t trimStart,
                            int32_t trimEnd, int32_t startFeature, int32_t endFeature,
                            int32_t offset, bool audioWanted, bool videoWanted, bool replaceLoop,
                            uint32_t channels, std::string sourceName, int32_t replaceTrimStart,
                            int32_t replaceTrimEnd, int32_t itemIndex, bool sharedReplace,
                            int32_t length, int32_t sourcePosition);
    CAccruateTrimedAVSource(const CAccruateTrimedAVSource&) = delete;
    CAccruateTrimedAVSource& operator=(const CAccruateTrimedAVSource&) = delete;
    ~CAccruateTrimedAVSource();

    // Runs inside a guard: an escaping error is recorded in the thread's error object and
    // gives false. Time outs are those of the inner reader (source time past the start frame).
    bool ReadFrame(IRawVideoFrame** video, IRawAudioFrame** audio, int32_t* videoTime,
                   int64_t* audioTime, uint32_t wantedKind) override;
    int32_t GetPosition() override;
    void SetFollowReadRequest(bool flag) override;
    // After a seek into the item: the pictures of the lead ms before the place where play
    // resumes are read too (CTrimedAVSource::ResumeAt), so that the picture on screen there
    // arrives. Before the first read only.
    void SetLead(int32_t lead);
    // CTrimedAVSource::SetSilenceRate for the inner reader. Before the first read only.
    void SetSilenceRate(uint32_t rate) { innerArgs_.silenceRate = rate; }
    void Destroy() override { delete this; }

    // A new frame (delete on release, owning its samples) holding the samples from startMs to
    // endMs (-1: to the end) of frame, measured from its start; the range is clamped to the
    // frame's data. Timestamp: the frame's + startMs × 10000.
    static CRawAudioFrame* CutAudio(IRawAudioFrame* frame, int32_t startMs, int32_t endMs);
    // The frame feature: PlaneFingerprint of plane 0 (0 without a picture). A null frame
    // records 10021003 "Bad pointer" and gives -1.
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
    // The first read: finds the start frame (when searching) and makes the inner reader.
    void Start();
    // True when the start frame was found (startVideo_ then begins with it). A clip that ends
    // before any frame matches records 10021008 "read to end".
    bool FindStartFrame();
    // After the search read past the chosen start frame: positions the source again and reads
    // up to that frame. A host whose seek to the frame's time lands past it is sent back to
    // where the search started, which landed at or before it; when that lands past it too,
    // the copy held starts the item, with the frame read after it.
    bool ReturnTo(OwnedVideoFrame best);
    // Reads video from the source's position until a frame at or after time (keeping the
    // audio read on the way); null when the source ends first.
    OwnedVideoFrame ReadUpTo(int32_t time);
    // At the end of the item: a note naming it when its end fingerprint is not that of its
    // last picture.
    void CheckEndFrame() const;
    void AlignAudio();
    // One alignment decision on startAudio's first frame against the start frame's time t0;
    // true when the alignment is complete. noMoreAudio: the clip's audio has ended.
    bool AlignStep(int32_t t0, bool noMoreAudio);

    struct InnerArgs
    {
        IAVSource* replaceSource;
        bool replaceLoop;
        uint32_t channels;
        std::string sourceName;
        int32_t replaceTrimStart;
        int32_t replaceTrimEnd;
        int32_t itemIndex;
        bool sharedReplace;
        uint32_t silenceRate = 0;
    };

    std::unique_ptr<CTrimedAVSource> inner_;
    InnerArgs innerArgs_;
    IAVSource* clipSource_;
    bool audioWanted_;
    bool videoWanted_;
    bool audioFromReplacement_ = false;
    int32_t startWindow_ = kFingerprintSearchBeforeMs;
    int32_t trimStart_;
    int32_t trimEnd_;
    int32_t startFeature_;
    int32_t endFeature_;
    int32_t searchStart_ = 0; // where the search for the start frame began
    int32_t offset_;
    int32_t length_;
    int32_t sourcePosition_;
    int32_t lead_ = 0;
    bool searching_ = false; // the clip has video to fingerprint, video is wanted, a feature
    bool checksEnd_ = false; // the same, with an end feature and a trim end
    bool followReadRequest_ = false;
    bool finished_ = false;
    int32_t finalPosition_ = 0;
    int32_t startTime_ = 0; // source time where the inner reader's clip begins
    // The last picture delivered: its feature and source time (feature -1: none yet).
    int32_t lastFeature_ = -1;
    int32_t lastTime_ = 0;
    AudioFrameQueue startAudio_;
    VideoFrameQueue startVideo_;
};

} // namespace Zentro
