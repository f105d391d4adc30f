// The FFmpeg sides of the render benchmark (bench_render), each run in a process of its own:
// - the filtergraph: every input opened with threaded decoders, trimmed, scaled, brought to the
//   output's frame rate, sample format and layout, concatenated and written by the same
//   encoders as crix's (rawvideo and pcm_s16le in Matroska), as the ffmpeg command does it:
//   without input seeking (every input decoded from its start: `-i f -filter_complex trim...`)
//   or with it (each input sought to the key frame before its cut first, as `-ss S -t D -i f`);
// - the bare threaded decode of the cuts: one opened file and one pair of decoders per source
//   file, kept from cut to cut; for each cut a seek to the key frame before it, the pictures
//   before the cut that no other picture references left out (as crix's pre-roll does), video
//   and audio decoded to the cut's end; nothing converted or written.
#pragma once

#include <string>
#include <vector>

namespace RenderBench
{

struct Cut
{
    std::string path;
    int start_ms = 0;
    int end_ms = 0;
};

// What both sides write: yuv420p at width x height and `rate` frames a second, s16 samples.
struct OutputFormat
{
    int width = 1280;
    int height = 720;
    int rate = 25;
    int sample_rate = 48000;
    int channels = 2;
};

// Renders the cuts through a trim/concat filtergraph into Matroska at output (an FFmpeg URL:
// "pipe:1" for standard output), every decoder with `threads` threads; seek: inputs sought to
// their cuts first. Returns the video frames written.
long FilterRender(const std::vector<Cut>& cuts, const OutputFormat& format, int threads, bool seek,
                  const std::string& output);

struct Decoded
{
    long pictures = 0; // inside the cuts, at the sources' own rates
    long samples = 0;
};
// Decodes the cuts as described above, every decoder with `threads` threads.
Decoded BareDecode(const std::vector<Cut>& cuts, int threads);

} // namespace RenderBench
