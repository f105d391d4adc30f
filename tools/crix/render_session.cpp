#include "tools/crix/render_session.h"

#include <cmath>
#include <cstdio>

#include "tools/crix/crix_error.h"
#include "tools/crix/item_watch.h"
#include "tools/crix/progress_bar.h"
#include "tools/crix/stop_signal.h"
#include "tools/crix/timeline_reader.h"
#include "zentro/error_codes.h"
#include "zentro/pixel_formats.h"

namespace Crix
{

namespace
{

void WarnSkipped(const ItemReport& item)
{
    std::fprintf(stderr, "warning: %s is skipped: error %u: %s\n", ItemName(item).c_str(),
                 item.missing_code, item.missing_message.c_str());
}

[[noreturn]] void FailSkipped(const ItemReport& item)
{
    throw CommandError(item.missing_code, item.missing_message + " (" + ItemName(item) + ")");
}

} // namespace

RenderSession::RenderSession(HostSession& session, RenderOptions options)
    : session_(session), options_(std::move(options))
{
}

RenderResult RenderSession::Run()
{
    Project project(session_, options_.project);
    movie_ = project.Format();
    to_ms_ = options_.to_ms >= 0 ? static_cast<uint32_t>(options_.to_ms) : movie_.DurationMs();
    if (to_ms_ <= options_.from_ms)
        throw UsageError("nothing to render: --from " + std::to_string(options_.from_ms) +
                         " is not before the end " + std::to_string(to_ms_) + " ms");

    ItemExaminer inspector(session_, project);
    ItemWatch watch(project, inspector.Inspect());
    for (const ItemReport& item : watch.Items())
    {
        if (!item.missing)
            continue;
        if (options_.strict)
            FailSkipped(item);
        WarnSkipped(item);
    }

    const bool video = movie_.has_video && options_.format.holds_video;
    const bool audio = movie_.has_audio && options_.format.holds_audio;
    if (!video && !audio)
        throw UsageError("the project has " +
                         std::string(movie_.has_video ? "no audio" : "no video") + " for " +
                         options_.output);
    if (movie_.has_video && !video)
        std::fprintf(stderr, "note: %s holds no video; writing the audio only\n",
                     options_.output.c_str());
    if (movie_.has_audio && !audio)
        std::fprintf(stderr, "note: %s holds no audio; writing the video only\n",
                     options_.output.c_str());
    if (video && (movie_.rate_num == 0 || movie_.rate_den == 0))
        throw CommandError(Zentro::kErrHostUnsupported, "the movie has no frame rate");

    EncoderSettings settings;
    settings.path = options_.output;
    settings.format = options_.format;
    settings.video = video;
    settings.width = static_cast<int>(movie_.width);
    settings.height = static_cast<int>(movie_.height);
    settings.rate_num = static_cast<int>(movie_.rate_num);
    settings.rate_den = static_cast<int>(movie_.rate_den);
    settings.audio = audio;
    settings.sample_rate = static_cast<int>(movie_.sample_rate);
    settings.channels = static_cast<int>(movie_.channels);
    encoder_ = std::make_unique<EncoderPipeline>(settings);

    const double rate = movie_.FrameRate();
    if (video)
    {
        video_converter_ =
            std::make_unique<VideoFrameConverter>(Zentro::kPixYUV420P, movie_.width, movie_.height);
        // The plug-in numbers its grid from trunc(from × fps); so does the output.
        base_slot_ = static_cast<int64_t>(std::floor(options_.from_ms * rate / 1000.0));
        end_slot_ = std::llround(to_ms_ * rate / 1000.0) - base_slot_;
        video_done_ = false;
    }
    if (audio)
    {
        audio_converter_ = std::make_unique<AudioConverter>(
            encoder_->AudioFormat(), encoder_->AudioRate(), encoder_->AudioChannels());
        audio_target_ = std::llround(static_cast<double>(to_ms_ - options_.from_ms) *
                                     encoder_->AudioRate() / 1000.0);
        audio_done_ = false;
    }

    RenderResult result;
    {
        TimelineReader reader(project, options_.extended);
        if (options_.from_ms > 0)
            reader.Seek(options_.from_ms);
        StopSignal stop;
        ProgressBar progress(to_ms_ - options_.from_ms);
        Zentro::AVReadResult frame{};
        while (!(video_done_ && audio_done_))
        {
            if ((result.interrupted_by = StopSignal::Received()) != 0)
                break;
            if (!reader.Next(&frame))
                break;
            if (ErrorObjectCode() != 0)
                watch.NoteReadError(ErrorObjectCode(), ErrorObjectMessage());
            if (frame.kind == Zentro::kStreamVideo && frame.frame && !video_done_)
                OnVideo(static_cast<Zentro::IRawVideoFrame*>(frame.frame));
            else if (frame.kind == Zentro::kStreamAudio && frame.frame && !audio_done_)
                OnAudio(static_cast<Zentro::IRawAudioFrame*>(frame.frame));
            const double video_ms = video ? next_slot_ * 1000.0 / rate : 1e18;
            const double audio_ms = audio ? audio_written_ * 1000.0 / encoder_->AudioRate() : 1e18;
            progress.Update(static_cast<uint32_t>(std::min(video_ms, audio_ms)),
                            static_cast<uint64_t>(next_slot_));
        }
        if (!result.interrupted_by)
            result.interrupted_by = StopSignal::Received();
        Finish(result.interrupted_by != 0);
        progress.Finish();
    }

    result.video_frames = next_slot_;
    result.audio_samples = audio_written_;
    result.rendered_ms =
        video ? static_cast<uint32_t>(next_slot_ * 1000.0 / rate)
              : static_cast<uint32_t>(audio_written_ * 1000 / std::max(1, encoder_->AudioRate()));
    if (!options_.extended && !result.interrupted_by)
    {
        for (const ItemReport& item : watch.Skipped(session_, options_.from_ms, to_ms_))
        {
            if (item.missing)
                continue; // reported before the render
            if (options_.strict)
                FailSkipped(item);
            WarnSkipped(item);
        }
    }
    return result;
}

void RenderSession::OnVideo(Zentro::IRawVideoFrame* frame)
{
    if (!frame->GetPlaneData(0))
        return; // holds no picture
    const int32_t time = frame->GetTime();
    const int64_t slot = time == Zentro::kNoFrameTime
                             ? next_slot_
                             : std::llround(time * static_cast<double>(movie_.rate_num) /
                                            (1000.0 * movie_.rate_den)) -
                                   base_slot_;
    const int64_t count = std::max<uint32_t>(1, frame->GetRepeatCount());
    if (slot >= end_slot_)
    {
        video_done_ = true;
        return;
    }
    // A frame wholly behind the grid adds nothing; the first frame always starts it.
    if (last_frame_ && slot + count <= next_slot_)
        return;
    AvFramePtr converted = video_converter_->Convert(frame);
    if (last_frame_ && slot > next_slot_)
        WriteSlots(last_frame_.get(), slot);
    WriteSlots(converted.get(), std::max(slot + count, next_slot_ + 1));
    last_frame_ = std::move(converted);
}

void RenderSession::WriteSlots(AVFrame* frame, int64_t end_slot)
{
    end_slot = std::min(end_slot, end_slot_);
    for (; next_slot_ < end_slot; ++next_slot_)
        encoder_->WriteVideo(frame, next_slot_);
    if (next_slot_ >= end_slot_)
        video_done_ = true;
}

void RenderSession::OnAudio(Zentro::IRawAudioFrame* frame)
{
    const int64_t from_100ns = static_cast<int64_t>(options_.from_ms) * 10000;
    const int64_t timestamp = frame->GetTimestamp();
    if (timestamp != Zentro::kNoTimestamp && timestamp >= static_cast<int64_t>(to_ms_) * 10000)
    {
        audio_done_ = true;
        return;
    }
    uint32_t skip = 0;
    if (!audio_started_ && timestamp != Zentro::kNoTimestamp)
    {
        // Place the first samples where they belong relative to --from; later frames follow
        // on without gaps, as the timeline delivers them.
        const int64_t offset = timestamp - from_100ns;
        if (offset > 0)
            audio_converter_->PushSilence(static_cast<int>(
                std::llround(offset * static_cast<double>(encoder_->AudioRate()) / 1e7)));
        else if (offset < 0)
            skip = static_cast<uint32_t>(
                std::llround(-offset * static_cast<double>(frame->GetSampleRate()) / 1e7));
    }
    audio_started_ = true;
    audio_converter_->Push(frame, skip);
    WriteAudioFrames(false);
}

void RenderSession::WriteAudioFrames(bool final)
{
    const int frame_size = encoder_->AudioFrameSize();
    while (audio_written_ < audio_target_)
    {
        const int64_t wanted = std::min<int64_t>(frame_size, audio_target_ - audio_written_);
        if (audio_converter_->Available() < wanted && !final)
            return;
        if (audio_converter_->Available() == 0)
            return;
        AvFramePtr chunk = audio_converter_->Take(static_cast<int>(wanted));
        audio_written_ += chunk->nb_samples;
        encoder_->WriteAudio(chunk.get());
    }
    audio_done_ = true;
}

void RenderSession::Finish(bool interrupted)
{
    if (video_converter_ && last_frame_ && !interrupted)
        WriteSlots(last_frame_.get(), end_slot_);
    if (audio_converter_)
    {
        audio_converter_->Flush();
        if (!interrupted)
            audio_converter_->PushSilence(static_cast<int>(std::max<int64_t>(
                0, audio_target_ - audio_written_ - audio_converter_->Available())));
        else
            audio_target_ =
                std::min<int64_t>(audio_target_, audio_written_ + audio_converter_->Available());
        WriteAudioFrames(true);
    }
    encoder_->Finish();
}

} // namespace Crix
