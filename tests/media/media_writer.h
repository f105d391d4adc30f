// CMediaWriter: encodes pictures, sound and subtitle text into one container file, for the
// test-media generator and the benchmarks. Every failure throws std::runtime_error naming the
// FFmpeg call and its error text.
#pragma once

#include <memory>
#include <string>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace TestMedia
{

enum class VideoEncoder
{
    kX264,       // libx264, yuv420p
    kX265Main10, // libx265, yuv420p10le
    kVpxVp9,     // libvpx-vp9, yuv420p
    kMpeg2,      // mpeg2video, yuv420p
    kProResKs,   // prores_ks, yuv422p10le
    kMjpeg,      // mjpeg, yuvj420p
};

struct VideoTrackParams
{
    VideoEncoder encoder = VideoEncoder::kX264;
    int width = 320; // coded size
    int height = 240;
    AVRational time_base{1, 25}; // of the frames' pts
    AVRational frame_rate{25, 1};
    int gop = 12;
    int b_frames = 2;
    bool forced_b_frames = false; // every group has b_frames B-frames (no adaptive choice)
    bool interlaced = false;
    bool lossless = true;
    AVRational sample_aspect{1, 1};
    int32_t rotation = 0; // display matrix rotation (as av_display_rotation_get gives it)
    int64_t start_ms = 0; // timestamps begin here
};

struct AudioTrackParams
{
    AVCodecID codec = AV_CODEC_ID_AAC; // AAC, PCM_S16LE, PCM_S24LE, OPUS, AC3, MP3, FLAC
    int sample_rate = 48000;
    int channels = 2;
    int64_t start_ms = 0; // timestamps begin here
    // Keep the encoder's own timestamps and priming (initial padding) for the muxer to hide;
    // otherwise the priming samples are timed from start_ms like the first samples of a PCM
    // track.
    bool native_timing = false;
    // AAC may code noise-like bands as noise that the decoder makes up anew on every decoding
    // (perceptual noise substitution); off, every decoding gives the same samples.
    bool noise_substitution = true;
};

class CMediaWriter
{
public:
    // format: libavformat muxer name ("mp4", "mov", "matroska", "webm", "mpegts", "avi").
    CMediaWriter(const std::string& path, const char* format);
    ~CMediaWriter();
    CMediaWriter(const CMediaWriter&) = delete;
    CMediaWriter& operator=(const CMediaWriter&) = delete;

    // Each returns the track index (the container's stream index). Only before Begin.
    int AddVideo(const VideoTrackParams& params);
    int AddAudio(const AudioTrackParams& params);
    int AddSubtitle(); // SubRip text, times in ms
    // Groups tracks into a program (MPEG-TS service) of that id.
    void AddProgram(int id, const std::vector<int>& tracks);
    // A tag of the file ("timecode": QuickTime writes a timecode track). Only before Begin.
    void SetMetadata(const std::string& key, const std::string& value);

    void Begin();
    // A picture in the track's format (VideoFormat) with pts in the track's time base.
    void WriteVideo(int track, AVFrame* frame);
    // Samples in the encoder's format (AudioFormat) with pts in samples.
    void WriteAudio(int track, AVFrame* frame);
    void WriteText(int track, int start_ms, int end_ms, const std::string& text);
    // Flushes every encoder and writes the trailer.
    void Finish();

    AVPixelFormat VideoFormat(int track) const;
    AVSampleFormat AudioFormat(int track) const;
    // Samples per audio frame: the encoder's, or 20 ms for PCM.
    int AudioFrameSize(int track) const;
    // Whether the last frame may hold fewer samples than AudioFrameSize.
    bool AudioTakesShortFrames(int track) const;

private:
    struct Track;
    void Encode(Track& track, AVFrame* frame);

    std::string path_;
    AVFormatContext* context_ = nullptr;
    std::vector<std::unique_ptr<Track>> tracks_;
};

} // namespace TestMedia
