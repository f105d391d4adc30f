/*
 * Four kinds of media object are simulated here, each made by a C factory function and deleting
 * itself in Release. A factory first uses up the failure flag of its kind, then creates a log,
 * stores it in the registry and hands the same log to the new object, so a test can read it after
 * the object is gone. Calls that return a frame build it in output_ and hand out a plain pointer,
 * so the object stays its owner. The registry is shared, so earlier logs and flags remain until
 * Reset.
 */
#include "unit/support/fake_zentro.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "unit/support/live_objects.h"
#include "unit/support/scripted_audio_frame.h"
#include "unit/support/scripted_video_frame.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"
#include "zentro/pixel_formats.h"

namespace cliprow_test
{

namespace
{

// A video frame to work on: a copy of a scripted frame, or a plain picture of the same
// size and time for a frame of another kind.
std::unique_ptr<ScriptedVideoFrame> CopyFrame(Zentro::IRawVideoFrame* frame)
{
    if (ScriptedVideoFrame* scripted = ScriptedVideoFrame::From(frame))
        return std::make_unique<ScriptedVideoFrame>(*scripted, ScriptedVideoFrame::Owner::Source);
    // Pixel data of a frame of another kind is not carried over: only size, format, time and
    // duration reach the new picture. The frame must not be null here; the callers check that
    // first.
    VideoFrameSpec frame_spec;
    frame->GetSize(&frame_spec.width, &frame_spec.height);
    frame_spec.pixel_format = frame->GetPixelFormat();
    frame_spec.time = frame->GetTime();
    frame_spec.duration = frame->GetFrameDuration();
    return std::make_unique<ScriptedVideoFrame>(frame_spec, ScriptedVideoFrame::Owner::Source);
}

// What every fake zentro object shares: it counts in Live().zentro_objects while it lives, and
// Release marks its log released and deletes it.
template <typename Derived, typename Interface, typename Log>
class FakeZentroObject : public Interface
{
public:
    explicit FakeZentroObject(std::shared_ptr<Log> log) : log_(std::move(log))
    {
        ++Live().zentro_objects;
    }

    // The log entry is written before the delete, since log_ goes with the object. The cast makes
    // delete run the concrete class's destructor, which also frees the frame in output_, so
    // pointers returned earlier end with it.
    void Release() override
    {
        log_->released = true;
        delete static_cast<Derived*>(this);
    }

protected:
    ~FakeZentroObject() { --Live().zentro_objects; }

    // Shared with the registry: the registry's copy keeps the log readable after Release, and this
    // copy keeps it valid for a living object after the registry is reset.
    std::shared_ptr<Log> log_;
};

class FakeConverter final
    : public FakeZentroObject<FakeConverter, Zentro::IImageConverter, ConverterLog>
{
public:
    using FakeZentroObject::FakeZentroObject;

    void Reserved0() override {}
    Zentro::IRawVideoFrame* Convert(Zentro::IRawVideoFrame* frame) override
    {
        if (!frame)
            return nullptr;
        log_->input_formats.push_back(frame->GetPixelFormat());
        output_ = CopyFrame(frame);
        // An Ex converter takes the target format from its log. A plain one has -1 there and
        // decides anew for each frame, so its output format can change with the input.
        int32_t format = log_->pixel_format;
        if (!log_->ex)
            format = Zentro::IsPassThroughPixelFormat(frame->GetPixelFormat())
                         ? frame->GetPixelFormat()
                         : Zentro::kPixYUV420P;
        uint32_t width = output_->frame_spec().width, height = output_->frame_spec().height;
        // Both sizes must be positive to take effect: a target of 640 x 0 keeps the frame's own
        // width and height.
        if (log_->width > 0 && log_->height > 0)
        {
            width = static_cast<uint32_t>(log_->width);
            height = static_cast<uint32_t>(log_->height);
        }
        output_->Reshape(format, width, height);
        output_->AddMark("convert");
        return output_.get();
    }

private:
    std::unique_ptr<ScriptedVideoFrame> output_;
};

class FakeDeinterlace final
    : public FakeZentroObject<FakeDeinterlace, Zentro::IImageDeinterlace, DeinterlaceLog>
{
public:
    using FakeZentroObject::FakeZentroObject;

    Zentro::IRawVideoFrame* Deinterlace(Zentro::IRawVideoFrame* frame) override
    {
        if (!frame)
            return nullptr;
        ++log_->deinterlaced;
        output_ = CopyFrame(frame);
        output_->SetInterlaced(false);
        output_->AddMark("deinterlace");
        return output_.get();
    }
    void DeinterlaceInPlace(Zentro::IRawVideoFrame* frame) override
    {
        ++log_->in_place;
        if (ScriptedVideoFrame* scripted = ScriptedVideoFrame::From(frame))
        {
            scripted->SetInterlaced(false);
            scripted->AddMark("deinterlace");
        }
    }

private:
    std::unique_ptr<ScriptedVideoFrame> output_;
};

class FakeCropPan final : public FakeZentroObject<FakeCropPan, CropPanDouble, CropPanLog>
{
public:
    using FakeZentroObject::FakeZentroObject;

    Zentro::IRawVideoFrame* Apply(Zentro::IRawVideoFrame* frame) override
    {
        if (!frame)
            return nullptr;
        const uint16_t* m = log_->margins;
        uint32_t width = 0, height = 0;
        frame->GetSize(&width, &height);
        // Signed 64-bit arithmetic lets the result go below zero instead of wrapping: width 10
        // with 8 cropped on both sides gives -6, which is refused below. Width 720 with 8 cropped
        // on both sides and 16 padded on the left gives 720 again.
        const int64_t w = static_cast<int64_t>(width) - m[0] - m[2] + m[4] + m[6];
        const int64_t h = static_cast<int64_t>(height) - m[1] - m[3] + m[5] + m[7];
        if (w <= 0 || h <= 0)
            return nullptr;
        ++log_->applied;
        output_ = CopyFrame(frame);
        output_->Reshape(output_->frame_spec().pixel_format, static_cast<uint32_t>(w),
                         static_cast<uint32_t>(h));
        output_->AddMark("croppan");
        return output_.get();
    }

private:
    // The public margin setters of CropPanDouble end up here, with index 0 to 7 matching the
    // margins array. Setting a value twice counts as two calls.
    void SetMargin(int index, uint16_t v) override
    {
        log_->margins[index] = v;
        ++log_->margin_calls;
    }

    std::unique_ptr<ScriptedVideoFrame> output_;
};

class FakeResampler final
    : public FakeZentroObject<FakeResampler, Zentro::IAudioResampler, ResamplerLog>
{
public:
    using FakeZentroObject::FakeZentroObject;

    // The factor replaces the previous one and does not multiply it: 0.5 followed by 2 gives 2.
    void SetVolume(float factor) override
    {
        log_->volumes.push_back(factor);
        volume_ = factor;
    }
    Zentro::IRawAudioFrame* Convert(Zentro::IRawAudioFrame* frame) override
    {
        if (!frame)
            return nullptr;
        ++log_->converted;
        const uint32_t in_format = frame->GetSampleFormat();
        const uint32_t in_rate = frame->GetSampleRate();
        // At least one channel, so that in_channels - 1 below cannot wrap around to a huge number.
        const uint32_t in_channels = std::max<uint32_t>(frame->GetChannels(), 1);
        const uint32_t in_samples = frame->GetSampleCount();
        const bool in_little = frame->IsLittleEndian();
        const bool in_interleaved = frame->IsInterleaved();
        // Checked before output_ is replaced, so a refused frame leaves the previous result in
        // place, although converted has already counted the call.
        if (!PlanesHoldTheirSamples(frame))
            return nullptr;

        AudioFrameSpec frame_spec;
        // A zero format, rate or channel count means the input's value, decided for each frame.
        // The layout is taken as given, even when the channel count comes from the input.
        frame_spec.format = log_->sample_format ? log_->sample_format : in_format;
        frame_spec.rate = log_->sample_rate ? log_->sample_rate : in_rate;
        frame_spec.channels = log_->channels ? log_->channels : in_channels;
        frame_spec.layout = log_->channel_layout;
        frame_spec.little_endian = log_->little_endian != 0;
        frame_spec.interleaved = true;
        // The product is formed in 64 bits, since 100000 samples times 48000 already exceeds 32
        // bits. The division rounds down: 1024 samples from 44100 to 48000 give 1114. An input
        // rate of 0 gives an empty frame, which also keeps the loop from dividing by a zero output
        // rate.
        frame_spec.samples = in_rate ? static_cast<uint32_t>(static_cast<uint64_t>(in_samples) *
                                                             frame_spec.rate / in_rate)
                                     : 0;
        frame_spec.timestamp = frame->GetTimestamp();
        frame_spec.encode_position = false;
        output_ =
            std::make_unique<ScriptedAudioFrame>(frame_spec, ScriptedAudioFrame::Owner::Source);

        const uint32_t in_bytes = Zentro::BytesPerSample(in_format);
        const uint32_t out_bytes = Zentro::BytesPerSample(frame_spec.format);
        uint32_t out_size = 0;
        uint8_t* out = output_->GetPlane(0, &out_size);
        if (!out || in_bytes == 0 || out_bytes == 0)
            return output_.get();
        for (uint32_t k = 0; k < frame_spec.samples; ++k)
        {
            // Rounds down to an input sample and stops at the last one: from 24000 to 48000, k = 2
            // and k = 3 both read sample 1.
            const uint32_t source_index = static_cast<uint32_t>(
                std::min<uint64_t>(static_cast<uint64_t>(k) * in_rate / frame_spec.rate,
                                   in_samples ? in_samples - 1 : 0));
            for (uint32_t c = 0; c < frame_spec.channels; ++c)
            {
                // Channels are not mixed. Extra output channels repeat the last input channel, so
                // mono fills both sides of stereo, and surplus input channels are dropped.
                const uint32_t source_channel = std::min(c, in_channels - 1);
                uint32_t plane_size = 0;
                const uint8_t* plane =
                    frame->GetPlane(in_interleaved ? 0 : source_channel, &plane_size);
                // For 16-bit stereo, sample 10 of channel 1 lies at (10 * 2 + 1) * 2 = 42 when
                // interleaved; in its own plane it lies at 10 * 2 = 20.
                const size_t at =
                    in_interleaved
                        ? (static_cast<size_t>(source_index) * in_channels + source_channel) *
                              in_bytes
                        : static_cast<size_t>(source_index) * in_bytes;
                if (!plane || at + in_bytes > plane_size)
                    continue;
                const double value = ReadSampleValue(plane + at, in_format, in_little) * volume_;
                WriteSampleValue(out +
                                     (static_cast<size_t>(k) * frame_spec.channels + c) * out_bytes,
                                 frame_spec.format, frame_spec.little_endian, value);
            }
        }
        return output_.get();
    }

private:
    // As the host's resampler: every plane the frame has must hold its sample count, else
    // 10021010 is recorded and nothing is converted.
    static bool PlanesHoldTheirSamples(Zentro::IRawAudioFrame* frame)
    {
        const uint32_t channels = frame->GetChannels();
        const bool interleaved = frame->IsInterleaved();
        const uint32_t samples = frame->GetSampleCount();
        const uint64_t plane_bytes = static_cast<uint64_t>(samples) *
                                     Zentro::BytesPerSample(frame->GetSampleFormat()) *
                                     (interleaved ? channels : 1);
        const uint32_t planes = interleaved ? 1 : channels;
        for (uint32_t p = 0; p < planes && samples > 0; ++p)
        {
            uint32_t size = 0;
            const uint8_t* data = frame->GetPlane(p, &size);
            if (data && size >= plane_bytes)
                continue;
            if (Zentro::IKeltoException* error = GetKeltoException())
            {
                const std::string message = "audio frame plane " + std::to_string(p) + " holds " +
                                            std::to_string(data ? size : 0u) + " bytes, " +
                                            std::to_string(plane_bytes) + " expected";
                error->SetError(Zentro::kErrBadValue, message.c_str(), __LINE__, "fake_resampler");
            }
            return false;
        }
        return true;
    }

    std::unique_ptr<ScriptedAudioFrame> output_;
    float volume_ = 1.0f;
};

template <typename Log> Log* LastOf(const std::vector<std::shared_ptr<Log>>& logs)
{
    return logs.empty() ? nullptr : logs.back().get();
}

} // namespace

ConverterLog* FakeZentroRegistry::LastConverter() const
{
    return LastOf(converters);
}
DeinterlaceLog* FakeZentroRegistry::LastDeinterlace() const
{
    return LastOf(deinterlacers);
}
CropPanLog* FakeZentroRegistry::LastCropPan() const
{
    return LastOf(crop_pans);
}
ResamplerLog* FakeZentroRegistry::LastResampler() const
{
    return LastOf(resamplers);
}

// Clears pending failure flags along with the logs. Objects still alive keep their own logs, and
// the live object count is not changed.
void FakeZentroRegistry::Reset()
{
    *this = FakeZentroRegistry();
}

FakeZentroRegistry& FakeZentro()
{
    static FakeZentroRegistry registry;
    return registry;
}

} // namespace cliprow_test

using cliprow_test::FakeZentro;

extern "C"
{

    Zentro::IImageConverter* CreateImageConverter(int32_t reserved)
    {
        // The exchange reads and clears the flag in one step, so one creation fails and the
        // following one succeeds. No log is added on failure, so LastConverter still gives the
        // earlier one.
        if (std::exchange(FakeZentro().fail_converter, false))
            return nullptr;
        auto log = std::make_shared<cliprow_test::ConverterLog>();
        FakeZentro().converters.push_back(log);
        return new cliprow_test::FakeConverter(log);
    }

    Zentro::IImageConverter* CreateImageConverterEx(int32_t pix_fmt, int32_t width, int32_t height,
                                                    int32_t reserved)
    {
        // This function and CreateImageConverter share one flag; whichever is called first uses it
        // up.
        if (std::exchange(FakeZentro().fail_converter, false))
            return nullptr;
        auto log = std::make_shared<cliprow_test::ConverterLog>();
        log->ex = true;
        log->pixel_format = pix_fmt;
        log->width = width;
        log->height = height;
        FakeZentro().converters.push_back(log);
        return new cliprow_test::FakeConverter(log);
    }

    Zentro::IImageDeinterlace* CreateImageDeinterlace()
    {
        if (std::exchange(FakeZentro().fail_deinterlace, false))
            return nullptr;
        auto log = std::make_shared<cliprow_test::DeinterlaceLog>();
        FakeZentro().deinterlacers.push_back(log);
        return new cliprow_test::FakeDeinterlace(log);
    }

    Zentro::IRawVideoFrameCropPan* CreateRawVideoFrameCropPan()
    {
        if (std::exchange(FakeZentro().fail_crop_pan, false))
            return nullptr;
        auto log = std::make_shared<cliprow_test::CropPanLog>();
        FakeZentro().crop_pans.push_back(log);
        return new cliprow_test::FakeCropPan(log);
    }

    Zentro::IAudioResampler* CreateAudioResampler(uint32_t sample_format, uint32_t sample_rate,
                                                  uint32_t channels, uint64_t channel_layout,
                                                  int32_t quality, uint8_t little_endian,
                                                  int32_t flags)
    {
        if (std::exchange(FakeZentro().fail_resampler, false))
            return nullptr;
        auto log = std::make_shared<cliprow_test::ResamplerLog>();
        // The arguments are stored as given, zeros included; Convert works out their meaning for
        // each frame. quality and flags are recorded only and do not affect the samples.
        log->sample_format = sample_format;
        log->sample_rate = sample_rate;
        log->channels = channels;
        log->channel_layout = channel_layout;
        log->quality = quality;
        log->little_endian = little_endian;
        log->flags = flags;
        FakeZentro().resamplers.push_back(log);
        return new cliprow_test::FakeResampler(log);
    }
}
