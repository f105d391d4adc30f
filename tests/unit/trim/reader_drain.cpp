/*
 * Pulls frames out of a reader until ReadFrame returns false and turns them into plain records,
 * which the helpers then filter, sum and check. Drain copies the values out of a frame before the
 * next read and keeps no frame pointer. Silence and clip sound share one list with the pictures,
 * in delivery order.
 */
#include "unit/trim/reader_drain.h"

#include <map>

#include <gtest/gtest.h>

namespace cliprow_test
{

std::vector<Delivered> DrainResult::Video() const
{
    std::vector<Delivered> out;
    for (const Delivered& d : frames)
        if (d.video)
            out.push_back(d);
    return out;
}

std::vector<Delivered> DrainResult::Audio() const
{
    std::vector<Delivered> out;
    for (const Delivered& d : frames)
        if (!d.video)
            out.push_back(d);
    return out;
}

// Frames with rate 0 are left out, as they would divide by zero. Three chunks of 2910 samples at
// 44100 Hz give 8730 * 10000000 / 44100 = 1979591, where rounding each chunk would give 1979589.
int64_t DrainResult::AudioLength() const
{
    // Summed per rate before converting, so the division rounds once per rate.
    std::map<uint32_t, uint64_t> samples;
    for (const Delivered& d : frames)
        if (!d.video && d.rate)
            samples[d.rate] += d.samples;
    int64_t total = 0;
    for (const auto& [rate, count] : samples)
        total += static_cast<int64_t>(count * 10000000 / rate);
    return total;
}

uint64_t DrainResult::SamplesAt(uint32_t rate) const
{
    uint64_t total = 0;
    for (const Delivered& d : frames)
        if (!d.video && d.rate == rate)
            total += d.samples;
    return total;
}

DrainResult Drain(Zentro::ITrimedAVSource* reader, uint32_t max_reads, bool keep_frames)
{
    DrainResult result;
    for (;;)
    {
        // Checked before the read, so max_reads calls are allowed, and the one that returns false
        // counts among them. The failure keeps the frames gathered so far.
        if (result.reads >= max_reads)
        {
            ADD_FAILURE() << "reader did not end within " << max_reads << " reads";
            break;
        }
        Zentro::IRawVideoFrame* video = nullptr;
        Zentro::IRawAudioFrame* audio = nullptr;
        int32_t video_time = 0;
        int64_t audio_time = 0;
        ++result.reads;
        if (!reader->ReadFrame(&video, &audio, &video_time, &audio_time, 0))
            break;
        EXPECT_FALSE(video && audio) << "a read delivered two frames";
        if (!keep_frames)
            continue;
        Delivered d;
        if (video)
        {
            d.video = true;
            d.time = video->GetTime();
            d.duration = video->GetFrameDuration();
            d.feature = FrameFeature(video);
            result.frames.push_back(d);
        }
        else if (audio)
        {
            d.ts = audio->GetTimestamp();
            d.samples = audio->GetSampleCount();
            d.rate = audio->GetSampleRate();
            d.first_position = DecodePosition(audio, 0);
            uint32_t size = 0;
            const uint8_t* data = audio->GetPlane(0, &size);
            // Only plane 0 is looked at, and a frame whose plane is null or empty counts as
            // silent.
            d.silent = true;
            for (uint32_t i = 0; data && i < size && d.silent; ++i)
                d.silent = data[i] == 0;
            result.frames.push_back(d);
        }
    }
    result.position_after = reader->GetPosition();
    return result;
}

// A failed ASSERT returns only from this function, so the calling test runs on. 960 samples at
// 48000 Hz move the expected start by 200000 units, which is 20 ms.
void ExpectContinuousAudio(const DrainResult& result, int64_t first_ts, int64_t slack)
{
    int64_t expected = first_ts;
    size_t index = 0;
    for (const Delivered& d : result.frames)
    {
        if (d.video)
            continue;
        ASSERT_NEAR(static_cast<double>(d.ts), static_cast<double>(expected),
                    static_cast<double>(slack))
            << "audio frame " << index << " is not continuous";
        // Continue from the frame's own timestamp so rounding never adds up.
        expected = d.ts + static_cast<int64_t>(d.samples) * 10000000 / d.rate;
        ++index;
    }
}

} // namespace cliprow_test
