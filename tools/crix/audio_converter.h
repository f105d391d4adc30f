// Turns the audio frames a source delivers into samples of one fixed output format (the
// encoder's), gathering them in a FIFO from which the encoder takes frames of its own size.
// The input format may change from frame to frame (clips of different formats when the
// timeline converts nothing); the resampler is rebuilt when it does.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/crix/av_check.h"
#include "zentro/interfaces.h"

namespace Crix
{

class AudioConverter
{
public:
    // Output: sample format, rate and channel count (default layout for the count).
    AudioConverter(AVSampleFormat format, int sample_rate, int channels);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Converts the frame and appends the result to the FIFO. skip_samples (input samples)
    // are dropped from the start of the frame first. Throws CommandError for a sample
    // format without a meaning or an FFmpeg failure.
    void Push(Zentro::IRawAudioFrame* frame, uint32_t skip_samples = 0);
    // The same for a frame FFmpeg decoded.
    void Push(const AVFrame& frame);
    // Appends `samples` samples of silence.
    void PushSilence(int samples);
    // Drains what the resampler still holds into the FIFO (at the end of the input).
    void Flush();

    // Samples waiting in the FIFO.
    int Available() const;
    // Takes up to `samples` samples into a new frame of the output format (nb_samples set).
    AvFramePtr Take(int samples);
    // Drops up to `samples` samples from the front of the FIFO; returns how many it dropped.
    int Drop(int samples);

private:
    struct InputFormat
    {
        AVSampleFormat format = AV_SAMPLE_FMT_NONE;
        int rate = 0;
        int channels = 0;
        uint64_t layout = 0;
        bool operator!=(const InputFormat& other) const;
    };

    void Configure(const InputFormat& input);
    void ConvertInto(const uint8_t* const* planes, int samples);
    // A frame of the output format, layout and rate with a buffer for `samples` (none for 0).
    AvFramePtr NewOutputFrame(int samples) const;

    AVSampleFormat format_;
    int rate_;
    AVChannelLayout layout_{};
    SwrPtr swr_;
    InputFormat input_;
    AudioFifoPtr fifo_;
    std::vector<std::vector<uint8_t>> scratch_; // normalised input planes
};

} // namespace Crix
