// CTrimedAVSource: the clip reader of the sequential composite source. It reads one opened,
// positioned clip and delivers the clip's share of the timeline: every frame retimed so the
// clip's first media time becomes the clip's timeline offset, audio timestamps counted from
// delivered samples, silence where audio is missing, video times corrected by the drift
// between counted and reported audio time, and optionally the audio of a replacement track.
//
// Without a trim end (-1) the clip runs until the clip source's ReadFrame fails. With a trim
// end the clip's share is exactly its trimmed range: video frames whose source time lies
// before trimEnd, audio up to trimEnd to the sample (the straddling frame cut, later ones
// dropped, silence where the audio stops short), and GetPosition then reports offset +
// (trimEnd - the source time where reading began).
//
// The clip source and the replacement source are not owned; frames delivered stay the
// reader's until its next ReadFrame or Destroy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "trim/drift_history.h"
#include "trim/frame_ptr.h"
#include "trim/replace_audio_reader.h"
#include "trim/silence_audio_frame.h"
#include "zentro/interfaces.h"

namespace Zentro
{

class CTrimedAVSource final : public ITrimedAVSource
{
public:
    // trimStart / trimEnd: source ms (trimEnd -1: no end); offset: timeline ms where this
    // clip's reading begins; channels: for silence (0 means 2). The loop flag and the last
    // five arguments go to the replacement reader (replaceStart: where the replacement sound
    // goes on from, CReplaceAudioReader::Open's startMs).
    CTrimedAVSource(IAVSource* clipSource, IAVSource* replaceSource, int32_t trimStart,
                    int32_t trimEnd, int32_t offset, bool audioWanted, bool videoWanted,
                    bool replaceLoop, uint32_t channels, std::string sourceName,
                    int32_t replaceTrimStart, int32_t replaceTrimEnd, int32_t itemIndex,
                    bool sharedReplace, int32_t replaceStart = 0);
    CTrimedAVSource(const CTrimedAVSource&) = delete;
    CTrimedAVSource& operator=(const CTrimedAVSource&) = delete;
    ~CTrimedAVSource();

    // Errors raised inside (allocation failures) pass to the caller.
    bool ReadFrame(IRawVideoFrame** video, IRawAudioFrame** audio, int32_t* videoTime,
                   int64_t* audioTime, uint32_t wantedKind) override;
    int32_t GetPosition() override;
    void SetFollowReadRequest(bool flag) override { followReadRequest_ = flag; }
    void Destroy() override { delete this; }

    // Frames found before the first read by a caller that read the clip source itself (the
    // frame-accurate reader); the reader takes ownership and delivers them first, in order.
    void HandOverVideo(OwnedVideoFrame frame);
    void HandOverAudio(OwnedAudioFrame frame);

    // With a trim end: the item's share of the timeline begins at sourceMs of the source (the
    // trim start, or where play goes on after a seek into the item), whatever the positioned
    // source delivers first. The clip's time and its sound are counted from there: sound of
    // the source before it is dropped, cut to the sample, and sound that starts later is
    // preceded by silence to the sample, so the clip delivers exactly the samples of its share.
    // Without it the share begins where the clip source reports its position when the reader
    // is made. Before the first read only.
    void StartAt(int32_t sourceMs);

    // Play resumes at sourceMs (past the trim start, after a seek into the clip), while the
    // clip source was positioned earlier so that the picture on screen at sourceMs arrives:
    // the clip's time still begins at sourceMs, the pictures before it come with earlier
    // times (the frame grid picks among them), and its own sound before it is dropped, the
    // straddling frame cut to the sample. Before the first read only.
    void ResumeAt(int32_t sourceMs);

    // The rate of the silence the reader makes (0: CSilenceAudioFrame::kDefaultRate): the rate
    // the clip's audio comes in, so that a share of silence holds exactly its own samples
    // whatever resampling follows. Before the first read only.
    void SetSilenceRate(uint32_t rate);

    // The extension of a source description: the text from its last "." up to its last "?",
    // lower-cased; empty without either.
    static std::string SourceExtension(const std::string& sourceName);

private:
    enum class State
    {
        Priming,
        Silence,
        Running
    };

    void Prime();
    IRawAudioFrame* SilenceStep();
    bool RunningStep(IRawVideoFrame** video, IRawAudioFrame** audio, int32_t* videoTime,
                     int64_t* audioTime, uint32_t wantedKind);
    // The frame a running step works on: one of the two, or neither (read again).
    struct Chosen
    {
        IRawVideoFrame* video = nullptr;
        IRawAudioFrame* audio = nullptr;
        bool fromClip = false; // audio from the clip itself (not replacement, not silence)
    };
    // Chooses the next frame: read ahead, replacement audio, or a read of the clip source of
    // the kind the clip needs next. False where the clip ends.
    bool ChooseFrame(Chosen* chosen, uint32_t wantedKind);
    // An audio frame: cut at the trim end, counted into the clip's audio position, and its
    // drift against the pictures noted; delivered unless nothing of it is left.
    void CountAudio(IRawAudioFrame* frame, bool fromClip, IRawAudioFrame** audio,
                    int64_t* audioTime);
    // A video frame: ends the pictures at the trim end, else moved to the timeline, corrected
    // by the audio drift, and delivered; owes silence when the audio lags far behind.
    void RetimeVideo(IRawVideoFrame* frame, IRawVideoFrame** video, int32_t* videoTime);
    // Where the clip ends (the source failed or passed the trim end): owes end silence or
    // reports the end (false).
    bool EndOfClip();
    void Account(IRawAudioFrame* frame);
    // With a trim end: the part of an audio frame that still belongs to the clip (the frame
    // itself, a cut copy kept in deliveredAudio_, or null when nothing is left).
    IRawAudioFrame* CapAudio(IRawAudioFrame* frame);
    // The part of a clip audio frame from where the clip's sound begins on (the share's start
    // with a trim end, the resume point after ResumeAt): the frame itself, a cut copy kept in
    // deliveredAudio_, or null when all of it lies before.
    IRawAudioFrame* DropBeforeStart(IRawAudioFrame* frame);
    // Source ms before which the clip's own sound is dropped; -1: none is.
    int32_t SoundStart() const;
    bool HasTrimEnd() const { return trimEnd_ != -1; }
    int64_t EndLength() const; // 100 ns of audio the clip owns, with a trim end
    // The clip still owes video / audio of its own, and its source has not ended that kind.
    bool NeedsVideo() const { return videoWanted_ && !videoDone_ && !videoEnded_; }
    bool NeedsAudio() const { return audioFromClip_ && !audioDone_ && !audioEnded_; }
    // The clip's sound is complete while the source's goes on.
    bool SoundGoesOn() const { return audioFromClip_ && audioDone_ && !audioEnded_; }

    IAVSource* clipSource_;
    CReplaceAudioReader replaceReader_;
    std::unique_ptr<CSilenceAudioFrame> silence_;
    uint32_t silenceChannels_ = 2;
    int32_t trimStart_;
    int32_t trimEnd_;
    int32_t baseTime_ = 0;
    int64_t audioPos_ = 0;
    uint64_t samplesAtRate_ = 0;
    int64_t timeBeforeRate_ = 0;
    uint32_t currentRate_ = 0;
    int32_t lastVideoTime_ = 0;
    int64_t lastAudioSourceTs_ = INT64_MIN;
    int32_t lastVideoSourceTime_ = INT32_MIN;
    int32_t offset_;
    int64_t offset100ns_;
    CDriftHistory driftHistory_;
    State state_ = State::Priming;
    VideoFrameQueue readAheadVideo_;
    AudioFrameQueue readAheadAudio_;
    VideoFrameQueue deliveredVideo_;
    AudioFrameQueue deliveredAudio_;
    int32_t silenceOwed_ = 0;
    bool audioWanted_;
    bool videoWanted_;
    bool audioFromClip_ = false;
    bool audioFromReplacement_ = false;
    bool followReadRequest_ = false;
    std::string sourceName_;
    IAVSource* replaceSource_;
    bool replaceLoop_;
    bool sharedReplace_;
    // With a trim end.
    int32_t openPosition_ = 0;   // where the share begins in the source (StartAt, or the clip
                                 // source's position when the reader was made)
    int64_t leadSilenceEnd_ = 0; // 100 ns from baseTime: silence before late sound ends here
    int32_t resume_ = -1;        // ResumeAt's source time (-1: play from where it was positioned)
    int64_t base100ns_ = 0;      // baseTime to the 100 ns
    bool videoDone_ = false;     // a video frame at or past trimEnd was seen
    bool audioDone_ = false;     // the clip's audio reached trimEnd
    bool ended_ = false;
    bool videoEnded_ = false; // the clip source has no more video
    bool audioEnded_ = false; // the clip source has no more audio
    bool endSilence_ = false; // the owed silence is the end fill: after it the clip ends
};

} // namespace Zentro
