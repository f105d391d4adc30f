// Reads a rendered file back (tests/support/media): its streams and how many frames and samples
// really decode from it.
#pragma once

#include <cstdint>
#include <string>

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
    double frame_rate = 0.0;  // the stream's average rate
    int64_t video_frames = 0; // decoded
    bool has_audio = false;
    std::string audio_codec;
    int sample_rate = 0;
    int channels = 0;
    int64_t audio_samples = 0; // decoded
};

// Opens path and decodes every frame of its first video and first audio stream.
ReadBack ReadMedia(const std::string& path);

} // namespace CrixTest
