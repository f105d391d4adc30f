// One render: plays a project through the plug-in and encodes what it delivers, on a constant
// frame grid for video (honouring each frame's repeat count) and as a gap-free sample stream
// for audio, so the file has the timeline's length.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/crix/audio_converter.h"
#include "tools/crix/encoder_picture.h"
#include "tools/crix/host_session.h"
#include "tools/crix/item_examiner.h"
#include "tools/crix/media_encoder.h"
#include "tools/crix/output_file.h"
#include "tools/crix/output_format.h"
#include "tools/crix/project.h"
#include "tools/crix/render_pipeline.h"
#include "tools/crix/render_range.h"
#include "tools/crix/video_frame_converter.h"

namespace Crix
{

struct RenderOptions
{
    std::string project;
    std::string output;
    OutputFormat format;
    uint32_t from_ms = 0;
    int64_t to_ms = -1; // -1: the end of the timeline
    bool extended = false;
    bool strict = false;
    bool no_video = false; // -vn: the output's video was switched off
    bool no_audio = false; // -an
    OverwritePolicy overwrite = OverwritePolicy::kRefuse;
    // A part of a segmented render (render_segment.h): the file's metadata pairs, and a file
    // that joins by stream copy and is the same bytes on every run.
    bool part = false;
    std::vector<std::pair<std::string, std::string>> part_metadata;
};

class ProgressReport;
class ProgressBar;

struct RenderResult
{
    int64_t video_frames = 0;
    int64_t audio_samples = 0;
    uint32_t rendered_ms = 0;
    int interrupted_by = 0; // the signal that ended the render early, 0 when it ran through
};

class RenderSession
{
public:
    // progress_report, when not null, receives the machine-readable progress as well.
    RenderSession(HostSession& session, RenderOptions options,
                  ProgressReport* progress_report = nullptr);

    // Renders into a temporary file beside the output and renames it over the output when the
    // render succeeded or was interrupted (finalised with what was written; a part of a
    // segmented render only when it succeeded). Throws
    // CommandError on failure, leaving an existing output as it was; also when the output
    // exists and the options do not allow replacing it, or when it is one of the project's
    // inputs, or when no item of the project could be played. A stop signal (SIGINT, SIGTERM,
    // SIGHUP, SIGPIPE) ends the render as interrupted; when the plug-in does not come back within
    // RenderWatchdog's grace period, the file is finalised and committed from the watchdog, which
    // prints InterruptedMessage and ends the process with 128 + the signal.
    RenderResult Run();

private:
    void OnVideo(Zentro::IRawVideoFrame* frame);
    // A frame of the plug-in's in the encoder's format and size.
    AvFramePtr Convert(Zentro::IRawVideoFrame* frame);
    void OnAudio(Zentro::IRawAudioFrame* frame);
    void WriteSlots(AVFrame* frame, int64_t end_slot);
    void WriteAudioFrames(bool final);
    void Finish(bool interrupted);
    // Finish, the file closed and the progress ended at what was written.
    void FinishFile(int interrupted_by);
    // The watchdog's end of an interrupted render; does not return.
    [[noreturn]] void TakeOverInterrupted(int signal_number);
    // How far the output has got, in ms of the rendered range.
    uint32_t PositionMs() const;
    // Warns about (or with --strict, fails on) missing items and what items play without;
    // fails when no item can play.
    void ReportItems(const std::vector<ItemReport>& items) const;
    // The same for the timeline's replacement audio.
    void ReportTimelineAudio(const TimelineAudioReport& audio) const;
    std::vector<NamedInput> Inputs(const ItemExaminer& examiner,
                                   const std::vector<ItemReport>& items) const;

    HostSession& session_;
    RenderOptions options_;
    ProgressReport* progress_report_ = nullptr;
    MovieFormat movie_;
    uint32_t to_ms_ = 0;

    std::unique_ptr<OutputFile> output_; // null for standard output
    std::unique_ptr<ProgressBar> progress_;
    std::unique_ptr<EncoderPipeline> encoder_; // encodes on a thread of its own
    int audio_rate_ = 0;
    std::unique_ptr<VideoFrameConverter> video_converter_;
    std::unique_ptr<EncoderPicture> encoder_picture_;
    std::unique_ptr<AudioConverter> audio_converter_;

    // Video grid, in slots from the range's first: the next slot to fill, the range's count.
    int64_t base_slot_ = 0; // the range's first slot on the timeline's grid
    int64_t next_slot_ = 0;
    int64_t end_slot_ = 0;
    AvFramePtr last_frame_; // repeated to fill gaps and the end
    bool video_done_ = true;

    // Audio, in output samples from the range's first.
    int64_t base_sample_ = 0; // the range's first sample on the timeline
    int64_t audio_written_ = 0;
    int64_t audio_target_ = 0;
    int64_t audio_to_drop_ = 0; // delivered samples before the range, still to be dropped
    bool audio_started_ = false;
    bool audio_done_ = true;
};

// "interrupted: WRITTEN is finalised at S s", as crix render reports an interrupted render (or,
// part_not_written, that the interrupted part of a plan is not written).
std::string InterruptedMessage(const std::string& written, uint32_t rendered_ms,
                               bool part_not_written);

} // namespace Crix
