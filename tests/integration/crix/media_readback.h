// Reads a rendered file back (support/media_reader.h): its streams and how many frames and
// samples really decode from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CrixTest
{

struct ReadBack
{
    bool opened = false;
    std::string error;     // why it did not open
    double duration = 0.0; // seconds, of the longest stream (from the decoded frames)
    bool has_video = false;
    std::string video_codec;
    int width = 0;
    int height = 0;
    double frame_rate = 0.0; // the stream's average rate
    int rate_num = 0;        // the same as a fraction
    int rate_den = 0;
    std::string pixel_format; // FFmpeg's name of the stream's pixel format
    bool full_range = false;  // the stream is marked full range (JPEG)
    int time_base_num = 0;    // the video stream's time base
    int time_base_den = 0;
    int64_t video_frames = 0; // decoded
    bool has_audio = false;
    std::string audio_codec;
    int sample_rate = 0;
    int channels = 0;
    int64_t audio_samples = 0; // decoded
};

// Opens path and decodes every frame of its first video and first audio stream.
ReadBack ReadMedia(const std::string& path);

// What a file decodes to, for comparing renders sample for sample: the MD5 of every picture
// (its planes' visible rows) in decoding order, and every sample's bytes interleaved in the
// decoder's sample format.
struct DecodedTracks
{
    bool opened = false;
    std::string error;
    std::vector<std::string> pictures;
    std::vector<int64_t> picture_pts;     // in the stream's time base
    std::vector<int32_t> picture_numbers; // the frame numbers the generated media draw, -1: none
    int sample_bytes = 0;                 // per sample frame (all channels)
    std::vector<uint8_t> samples;
    int64_t SampleCount() const { return sample_bytes ? samples.size() / sample_bytes : 0; }
};
DecodedTracks DecodeTracks(const std::string& path);

// Whether the first video packet of path is a key frame (false without video).
bool StartsWithKeyFrame(const std::string& path);

} // namespace CrixTest
