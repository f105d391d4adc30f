// CAudioResampler: converts audio frames of any format, rate and channel layout into exactly
// one format code, rate, channel layout and byte order, with a volume factor.
//
// swresample mixes and resamples into double planes; the volume is applied there and each
// sample is then clipped to the output format's range as it is written (floats to -1..1), in
// interleaved form, byte-swapped when big-endian output was asked for. When the input format
// changes, the samples still held for the old one are flushed into the next output first.
// Output timestamps are the input's minus the resampler's delay, kept continuous: while input
// timestamps follow on from each other, each output starts where the previous one ended.
// The output frame belongs to the resampler until its next Convert or Release.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/zentro/audio_frame.h"
#include "zentro/host.h"

extern "C"
{
#include <libavutil/channel_layout.h>
}

namespace Zentro
{

class CAudioResampler final : public IAudioResampler
{
public:
    // format: a code of records.h other than 0 and kSampleOpaque32B; rate and channels not 0;
    // layout 0 (or one that does not name `channels` speakers): the default for the count.
    // Throws for values it cannot produce.
    CAudioResampler(uint32_t format, uint32_t rate, uint32_t channels, uint64_t layout,
                    bool little_endian);
    ~CAudioResampler();

    void Release() override { delete this; }
    IRawAudioFrame* Convert(IRawAudioFrame* frame) override;
    void SetVolume(float factor) override { volume_ = factor; }

private:
    struct InputFormat
    {
        AVSampleFormat format = AV_SAMPLE_FMT_NONE;
        int rate = 0;
        uint64_t mask = 0;
        int channels = 0;
        bool operator==(const InputFormat& o) const
        {
            return format == o.format && rate == o.rate && mask == o.mask && channels == o.channels;
        }
    };

    IRawAudioFrame* ConvertFrame(IRawAudioFrame* frame);
    void Open(const InputFormat& input);
    // Runs swr_convert and appends what comes out to pending_.
    void Drain(const uint8_t* const* input, int samples);
    int64_t OutputTimestamp(int64_t input_ts, int64_t delay);

    uint32_t format_;
    int rate_;
    AVChannelLayout layout_;
    bool little_endian_;
    float volume_ = 1.0f;

    SwrContextPtr swr_;
    InputFormat input_;
    std::vector<std::vector<double>> pending_; // one per output channel
    size_t pending_count_ = 0;

    int64_t base_ts_;          // timestamp of the sample counted from, kNoTimestamp if none
    int64_t base_samples_ = 0; // output samples since base_ts_
    std::unique_ptr<CAVAudioFrame> output_;
};

} // namespace Zentro
