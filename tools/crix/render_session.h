// One render: plays a project through the plug-in and encodes what it delivers, on a constant
// frame grid for video (honouring each frame's repeat count) and as a gap-free sample stream
// for audio, so the file has the timeline's length.
#pragma once

#include <cstdint>
#include <string>

#include "tools/crix/audio_converter.h"
#include "tools/crix/host_session.h"
#include "tools/crix/output_format.h"
#include "tools/crix/project.h"
#include "tools/crix/render_pipeline.h"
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
};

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
    RenderSession(HostSession& session, RenderOptions options);

    // Renders; throws CommandError on failure (the file is finalised with what was written).
    RenderResult Run();

private:
    void OnVideo(Zentro::IRawVideoFrame* frame);
    void OnAudio(Zentro::IRawAudioFrame* frame);
    void WriteSlots(AVFrame* frame, int64_t end_slot);
    void WriteAudioFrames(bool final);
    void Finish(bool interrupted);

    HostSession& session_;
    RenderOptions options_;
    MovieFormat movie_;
    uint32_t to_ms_ = 0;

    std::unique_ptr<EncoderPipeline> encoder_; // encodes on a thread of its own
    std::unique_ptr<VideoFrameConverter> video_converter_;
    std::unique_ptr<AudioConverter> audio_converter_;

    // Video grid, in frames from --from: the next slot to fill, the slot limit of --to.
    int64_t base_slot_ = 0;
    int64_t next_slot_ = 0;
    int64_t end_slot_ = 0;
    AvFramePtr last_frame_; // repeated to fill gaps and the end
    bool video_done_ = true;

    // Audio, in output samples from --from.
    int64_t audio_written_ = 0;
    int64_t audio_target_ = 0;
    bool audio_started_ = false;
    bool audio_done_ = true;
};

} // namespace Crix
