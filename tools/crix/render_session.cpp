#include "tools/crix/render_session.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <mutex>

#include <unistd.h>

#include "tools/crix/crix_error.h"
#include "tools/crix/crix_log.h"
#include "tools/crix/ext_streams.h"
#include "tools/crix/item_watch.h"
#include "tools/crix/progress_bar.h"
#include "tools/crix/project_inputs.h"
#include "tools/crix/render_watchdog.h"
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
    Warn(ItemName(item) + " is skipped: error " + std::to_string(item.missing_code) + ": " +
         item.missing_message);
}

[[noreturn]] void FailSkipped(const ItemReport& item)
{
    throw CommandError(item.missing_code, item.missing_message + " (" + ItemName(item) + ")");
}

// Nothing of the project could be played: the error of the first item, naming all of them.
[[noreturn]] void FailNothingPlayed(const std::vector<ItemReport>& skipped)
{
    std::string names;
    for (const ItemReport& item : skipped)
        names += (names.empty() ? "" : ", ") + ItemName(item);
    throw CommandError(skipped.front().missing_code,
                       "nothing to render: no item could be played: " +
                           skipped.front().missing_message + " (" + names + ")");
}

// The items that contribute to [from_ms, to_ms) of the timeline.
size_t ItemsInRange(const std::vector<ItemReport>& items, uint32_t from_ms, uint32_t to_ms)
{
    size_t count = 0;
    // The range test is half-open: an item covering 2000 to 3000 ms is outside a range that starts
    // at 3000. A missing item counts wherever it lies.
    for (const ItemReport& item : items)
        if (item.missing || (item.play_duration > 0 && item.timeline_start < to_ms &&
                             item.timeline_start + item.play_duration > from_ms))
            ++count;
    return count;
}

} // namespace

RenderSession::RenderSession(HostSession& session, RenderOptions options,
                             ProgressReport* progress_report)
    : session_(session), options_(std::move(options)), progress_report_(progress_report)
{
}

RenderResult RenderSession::Run()
{
    const bool to_pipe = options_.output == kStandardOutput;
    // An image sequence's files are numbered; its first tells whether an earlier one is there.
    const std::string first_file = FirstOutputFile(options_.format, options_.output);
    if (!to_pipe)
        CheckOverwrite(first_file, options_.overwrite);
    Project project(session_, options_.project);
    movie_ = project.Format();
    ItemExaminer inspector(session_, project);
    ItemWatch watch(project, inspector.Inspect());
    if (!to_pipe)
        RefuseInputAsOutput(first_file, Inputs(inspector, watch.Items()));

    ReportItems(watch.Items());
    ReportTimelineAudio(inspector.TimelineAudio());
    if (options_.extended)
        CheckPassThroughStreams(session_, watch.Items(), project.Timeline()->GetMode());

    to_ms_ = options_.to_ms >= 0 ? static_cast<uint32_t>(options_.to_ms) : movie_.DurationMs();
    if (to_ms_ <= options_.from_ms && options_.from_ms == 0)
        throw CommandError(Zentro::kErrEndOfTimeline, "nothing to render: the timeline of " +
                                                          options_.project + " is empty (0 ms)");
    if (to_ms_ <= options_.from_ms)
        throw UsageError("nothing to render: --from " + std::to_string(options_.from_ms) +
                         " is not before the end " + std::to_string(to_ms_) + " ms");

    // One picture is the first frame of the range: the range ends after it, so the items after
    // it are not counted as skipped.
    if (options_.format.single_picture && movie_.FrameRate() > 0.0)
        to_ms_ = std::min<uint32_t>(to_ms_, options_.from_ms + static_cast<uint32_t>(std::ceil(
                                                                   1000.0 / movie_.FrameRate())));
    const bool video = movie_.has_video && options_.format.holds_video;
    const bool audio = movie_.has_audio && options_.format.holds_audio;
    if (!video && !audio && (options_.no_video || options_.no_audio))
        throw UsageError(std::string("nothing to write: ") + (options_.no_video ? "-vn" : "-an") +
                         " leaves " + options_.output + " without streams");
    if (!video && !audio)
        throw UsageError("the project has " +
                         std::string(movie_.has_video ? "no audio" : "no video") + " for " +
                         options_.output);
    if (movie_.has_video && !video && !options_.no_video)
        Note(options_.output + " holds no video; writing the audio only");
    if (options_.format.single_picture)
        Note(options_.output + " holds one picture: the frame at the start of the range (a name "
                               "with a frame number, such as o%03d.png, holds every frame)");
    else if (movie_.has_audio && !audio && !options_.no_audio)
        Note(options_.output + " holds no audio; writing the video only");
    if (video && (movie_.rate_num == 0 || movie_.rate_den == 0))
        throw CommandError(Zentro::kErrHostUnsupported, "the movie has no frame rate");
    // A bare number is milliseconds: --from 1 --to 3 is 2 ms, no frame at all.
    if (video && (to_ms_ - options_.from_ms) * movie_.FrameRate() < 1000.0)
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "the range %u..%u ms is shorter than one frame (%.0f ms at %g fps); a bare "
                      "number is milliseconds (--from 1s, --from 0:01 are seconds)",
                      options_.from_ms, to_ms_, 1000.0 / movie_.FrameRate(), movie_.FrameRate());
        Warn(text);
    }

    const double rate = movie_.FrameRate();
    const RenderRange range{options_.from_ms, to_ms_};

    // A pipe is written as it goes; a file beside the output takes the output's place at the end.
    if (!to_pipe && !options_.format.image_sequence)
        output_ = std::make_unique<OutputFile>(options_.output);
    EncoderSettings settings;
    settings.path = output_ ? output_->WritePath() : options_.output;
    settings.format = options_.format;
    settings.video = video;
    settings.width = static_cast<int>(movie_.width);
    settings.height = static_cast<int>(movie_.height);
    settings.rate_num = static_cast<int>(movie_.rate_num);
    settings.rate_den = static_cast<int>(movie_.rate_den);
    settings.audio = audio;
    settings.sample_rate = static_cast<int>(movie_.sample_rate);
    settings.channels = static_cast<int>(movie_.channels);
    settings.metadata = options_.part_metadata;
    settings.joinable = options_.part;
    encoder_ = std::make_unique<EncoderPipeline>(settings);

    if (video)
    {
        encoder_picture_ = std::make_unique<EncoderPicture>(
            static_cast<int>(movie_.width), static_cast<int>(movie_.height),
            encoder_->VideoFormat(), encoder_->VideoRange());
        video_converter_ = std::make_unique<VideoFrameConverter>(
            encoder_picture_->WorkingFormat() == AV_PIX_FMT_RGB24 ? Zentro::kPixRGB24
                                                                  : Zentro::kPixYUV420P,
            movie_.width, movie_.height);
        // The slots that start in the range: the plug-in numbers its grid from the timeline's
        // start, and after a seek it starts with the slot that holds --from (a single picture:
        // that slot only).
        base_slot_ = range.FirstSlot(movie_.rate_num, movie_.rate_den);
        end_slot_ = range.SlotCount(movie_.rate_num, movie_.rate_den);
        if (options_.format.single_picture)
            end_slot_ = std::min<int64_t>(end_slot_, 1);
        video_done_ = end_slot_ <= 0;
    }
    if (audio)
    {
        audio_converter_ = std::make_unique<AudioConverter>(
            encoder_->AudioFormat(), encoder_->AudioRate(), encoder_->AudioChannels());
        const uint32_t audio_rate = static_cast<uint32_t>(encoder_->AudioRate());
        base_sample_ = range.FirstSample(audio_rate);
        audio_target_ = range.SampleCount(audio_rate);
        audio_done_ = false;
    }
    audio_rate_ = audio ? encoder_->AudioRate() : 0;

    RenderResult result;
    {
        TimelineReader reader(project, options_.extended);
        if (options_.from_ms > 0)
            reader.Seek(options_.from_ms);
        StopSignal stop;
        progress_ = std::make_unique<ProgressBar>(to_ms_ - options_.from_ms, progress_report_);
        // A stop signal ends the render within the watchdog's grace period even while the
        // plug-in does not come back (a filter working on one picture for minutes).
        RenderWatchdog watchdog([this](int signal_number) { TakeOverInterrupted(signal_number); });
        std::unique_lock<std::mutex> hold(watchdog.State());
        Zentro::AVReadResult frame{};
        try
        {
            while (!(video_done_ && audio_done_))
            {
                if ((result.interrupted_by = StopSignal::Received()) != 0)
                    break;
                hold.unlock();
                const bool got = reader.Next(&frame);
                hold.lock();
                if (!got)
                    break;
                if (ErrorObjectCode() != 0)
                    watch.NoteReadError(ErrorObjectCode(), ErrorObjectMessage());
                if (frame.kind == Zentro::kStreamVideo && frame.frame && !video_done_)
                    OnVideo(static_cast<Zentro::IRawVideoFrame*>(frame.frame));
                else if (frame.kind == Zentro::kStreamAudio && frame.frame && !audio_done_)
                    OnAudio(static_cast<Zentro::IRawAudioFrame*>(frame.frame));
                // Both tracks: as far as the one behind.
                const double video_ms = video ? next_slot_ * 1000.0 / rate : 1e18;
                const double audio_ms = audio ? audio_written_ * 1000.0 / audio_rate_ : 1e18;
                progress_->Update(static_cast<uint32_t>(std::min(video_ms, audio_ms)),
                                  static_cast<uint64_t>(next_slot_));
            }
        }
        catch (...)
        {
            // A reader of standard output that went away fails the writes before the loop sees
            // its SIGPIPE: the render ends as interrupted.
            if (StopSignal::Received() != SIGPIPE)
                throw;
        }
        watchdog.Acknowledge();
        if (!result.interrupted_by)
            result.interrupted_by = StopSignal::Received();
        FinishFile(result.interrupted_by);
        hold.unlock();
    }

    result.video_frames = next_slot_;
    result.audio_samples = audio_written_;
    result.rendered_ms = PositionMs();
    if (!options_.extended && !result.interrupted_by)
    {
        const std::vector<ItemReport> skipped = watch.Skipped(session_, options_.from_ms, to_ms_);
        if (!skipped.empty() &&
            skipped.size() == ItemsInRange(watch.Items(), options_.from_ms, to_ms_))
            FailNothingPlayed(skipped);
        for (const ItemReport& item : skipped)
        {
            if (item.missing)
                continue; // reported before the render
            if (options_.strict)
                FailSkipped(item);
            WarnSkipped(item);
        }
    }
    // A part must hold its whole segment: an interrupted one is not left for a join to find
    // (the scheduler renders it again).
    if (output_ && !(options_.part && result.interrupted_by))
    {
        // Whatever else the render read (nested deeper than the project says, or found by the
        // host) is not replaced either.
        RefuseOpenedInputAsOutput(options_.output);
        output_->Commit();
    }
    return result;
}

uint32_t RenderSession::PositionMs() const
{
    if (video_converter_)
        return static_cast<uint32_t>(next_slot_ * 1000.0 / movie_.FrameRate());
    return static_cast<uint32_t>(audio_written_ * 1000 / std::max(1, audio_rate_));
}

void RenderSession::FinishFile(int interrupted_by)
{
    try
    {
        Finish(interrupted_by != 0);
        encoder_.reset(); // closes the file
    }
    catch (...)
    {
        // Writing on into a pipe whose reader went away fails; what was written stays.
        if (interrupted_by != SIGPIPE || output_)
            throw;
    }
    progress_->Finish(PositionMs(), static_cast<uint64_t>(next_slot_));
}

void RenderSession::TakeOverInterrupted(int signal_number)
{
    int status = 128 + signal_number;
    try
    {
        FinishFile(signal_number);
        // An interrupted part is not left for a join to find.
        if (output_ && !options_.part)
        {
            RefuseOpenedInputAsOutput(options_.output);
            output_->Commit();
        }
        std::fprintf(stderr, "%s\n",
                     InterruptedMessage(output_ ? options_.output : "standard output", PositionMs(),
                                        output_ && options_.part)
                         .c_str());
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "error: %s\n", error.what());
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // The reading thread is still inside the plug-in: the process ends without waiting for it.
    _exit(status);
}

std::string InterruptedMessage(const std::string& written, uint32_t rendered_ms,
                               bool part_not_written)
{
    char at[32];
    std::snprintf(at, sizeof at, "%.3f s", rendered_ms / 1000.0);
    if (part_not_written)
        return std::string("interrupted at ") + at + ": the part " + written +
               " is not written (a part holds its whole segment; render it again)";
    return "interrupted: " + written + " is finalised at " + at;
}

void RenderSession::ReportItems(const std::vector<ItemReport>& items) const
{
    std::vector<ItemReport> missing;
    for (const ItemReport& item : items)
    {
        if (!item.missing)
            continue;
        if (options_.strict)
            FailSkipped(item);
        missing.push_back(item);
    }
    if (!missing.empty() && missing.size() == items.size())
        FailNothingPlayed(missing);
    for (const ItemReport& item : missing)
        WarnSkipped(item);
    for (const ItemReport& item : items)
        for (const ItemProblem& problem : item.problems)
        {
            if (options_.strict)
                throw CommandError(problem.code, problem.message + " (" + ItemName(item) + ")");
            Warn(ItemName(item) + ": " + problem.message + "; it is left out");
        }
}

void RenderSession::ReportTimelineAudio(const TimelineAudioReport& audio) const
{
    if (audio.source.empty() || audio.plays)
        return;
    const std::string message =
        "the timeline's replacement audio " + audio.source + ": " + audio.message;
    if (options_.strict)
        throw CommandError(audio.code, message);
    Warn(message + "; it is left out");
}

std::vector<NamedInput> RenderSession::Inputs(const ItemExaminer& examiner,
                                              const std::vector<ItemReport>& items) const
{
    return ProjectInputs(options_.project, examiner, items);
}

AvFramePtr RenderSession::Convert(Zentro::IRawVideoFrame* frame)
{
    return encoder_picture_->Convert(video_converter_->Convert(frame));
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
    if (slot + count <= next_slot_)
    {
        // Wholly behind the grid. Before the range's first slot is written, it is the picture
        // that shows there until the next frame (a range starting inside a slot begins with
        // the slot holding it); after that it adds nothing.
        if (next_slot_ == 0)
            last_frame_ = Convert(frame);
        return;
    }
    AvFramePtr converted = Convert(frame);
    if (slot > next_slot_)
        WriteSlots(last_frame_ ? last_frame_.get() : converted.get(), slot);
    WriteSlots(converted.get(), slot + count);
    last_frame_ = std::move(converted);
}

// The one place that moves next_slot_, so slots are written once each and in order. The end is
// clipped to end_slot_, and an end at or behind next_slot_ writes nothing.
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
    const int64_t timestamp = frame->GetTimestamp();
    if (timestamp != Zentro::kNoTimestamp && timestamp >= static_cast<int64_t>(to_ms_) * 10000)
    {
        audio_done_ = true;
        return;
    }
    if (!audio_started_ && timestamp != Zentro::kNoTimestamp)
    {
        // Place the first samples where they belong relative to the range's first sample:
        // silence before them when they start late, and those before it dropped (over as many
        // frames as they fill). Later frames follow on without gaps, as the timeline delivers
        // them.
        const int64_t first =
            std::llround(static_cast<double>(timestamp) * encoder_->AudioRate() / 1e7);
        if (first > base_sample_)
            audio_converter_->PushSilence(
                static_cast<int>(std::min(first - base_sample_, audio_target_)));
        else
            audio_to_drop_ = base_sample_ - first;
    }
    audio_started_ = true;
    audio_converter_->Push(frame);
    if (audio_to_drop_ > 0)
        audio_to_drop_ -= audio_converter_->Drop(
            static_cast<int>(std::min<int64_t>(audio_to_drop_, audio_converter_->Available())));
    if (audio_to_drop_ == 0)
        WriteAudioFrames(false);
}

// Cuts the converted stream into encoder-sized frames; a remainder waits in the converter until
// more arrives or final is set. A target of 96000 with a frame size of 1024 gives 93 full frames
// and one of 768.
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
    const bool both = video_converter_ && audio_converter_;
    if (video_converter_ && last_frame_)
    {
        int64_t video_end = end_slot_;
        if (interrupted)
        {
            // Both tracks end together: the video covers the audio already encoded (with its
            // last frame), and the audio is cut or filled to where the video ends.
            video_end = next_slot_;
            if (both)
                video_end = std::max<int64_t>(
                    video_end,
                    static_cast<int64_t>(
                        std::ceil(static_cast<double>(audio_written_) * movie_.rate_num /
                                  (static_cast<double>(movie_.rate_den) * encoder_->AudioRate()))));
        }
        WriteSlots(last_frame_.get(), video_end);
    }
    if (audio_converter_)
    {
        audio_converter_->Flush();
        audio_to_drop_ -= audio_converter_->Drop(
            static_cast<int>(std::min<int64_t>(audio_to_drop_, audio_converter_->Available())));
        if (interrupted && both)
            audio_target_ = std::min<int64_t>(
                audio_target_, std::llround(static_cast<double>(next_slot_) * movie_.rate_den *
                                            encoder_->AudioRate() / movie_.rate_num));
        else if (interrupted)
            audio_target_ =
                std::min<int64_t>(audio_target_, audio_written_ + audio_converter_->Available());
        audio_converter_->PushSilence(static_cast<int>(
            std::max<int64_t>(0, audio_target_ - audio_written_ - audio_converter_->Available())));
        WriteAudioFrames(true);
    }
    encoder_->Finish();
}

} // namespace Crix
