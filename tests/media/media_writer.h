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

struct VideoTrackParams
{
    int width = 320;
    int height = 240;
    AVRational time_base{1, 25}; // of the frames' pts
    AVRational frame_rate{25, 1};
    int gop = 12;
    int b_frames = 2;
    bool forced_b_frames = false; // every group has b_frames B-frames (no adaptive choice)
    bool interlaced = false;
    bool lossless = true;
};

struct AudioTrackParams
{
    AVCodecID codec = AV_CODEC_ID_AAC; // or AV_CODEC_ID_PCM_S16LE
    int sample_rate = 48000;
    int channels = 2;
};

class CMediaWriter
{
public:
    // format: libavformat muxer name ("mp4", "mov", "matroska", "mpegts").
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

    void Begin();
    // A yuv420p picture with pts in the track's time base.
    void WriteVideo(int track, AVFrame* frame);
    // Samples in the encoder's format (AudioFormat) with pts in samples.
    void WriteAudio(int track, AVFrame* frame);
    void WriteText(int track, int start_ms, int end_ms, const std::string& text);
    // Flushes every encoder and writes the trailer.
    void Finish();

    AVSampleFormat AudioFormat(int track) const;
    // Samples per audio frame: the encoder's, or 20 ms for PCM.
    int AudioFrameSize(int track) const;

private:
    struct Track;
    void Encode(Track& track, AVFrame* frame);

    std::string path_;
    AVFormatContext* context_ = nullptr;
    std::vector<std::unique_ptr<Track>> tracks_;
};

} // namespace TestMedia
