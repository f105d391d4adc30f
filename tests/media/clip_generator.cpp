// GenerateClip: the pictures, sound and subtitles of one clip, written in time order.
#include <cmath>
#include <stdexcept>

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "tests/media/media_writer.h"
#include "tests/media/test_media.h"

namespace TestMedia
{
namespace
{

using FramePtr = Zentro::AVFramePtr;

// Produces one clip by simulating its streams side by side and handing raw frames to a
// CMediaWriter, which encodes and muxes them. GenerateClip first declares the tracks of each
// program and creates a Producer for each, then opens the file. Its loop picks the producer with
// the smallest next_ms, writes one frame or cue, and moves that producer on. Pictures and sound
// are computed from frame number and sample position alone, so no state passes from one frame to
// the next. When no producer has anything left, the writer is finished.
FramePtr NewFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::runtime_error("av_frame_alloc: out of memory");
    return frame;
}

const char* MuxerName(Container c)
{
    switch (c)
    {
    case Container::kMp4:
        return "mp4";
    case Container::kMov:
        return "mov";
    case Container::kMkv:
        return "matroska";
    case Container::kMpegTs:
        return "mpegts";
    }
    return "matroska";
}

// One stream being produced; the scheduler always advances the one that is furthest behind,
// so the muxer receives packets in time order.
struct Producer
{
    enum Kind
    {
        kVideo,
        kAudio,
        kText
    } kind;
    int track;
    // Index into clip.programs, not the program_id written to the container.
    uint32_t program;
    uint32_t next = 0;    // next frame, sample position or cue
    // Negative once the producer has nothing left, which takes it out of the scheduling.
    double next_ms = 0.0; // its time
};

// Expects an allocated YUV420P frame. Rows are reached through linesize because a buffer row may
// be longer than the picture. The chroma planes get the neutral value 128, and their size is
// rounded up so that odd widths and heights are covered too.
void DrawPicture(AVFrame* f, uint32_t frame)
{
    const uint32_t w = static_cast<uint32_t>(f->width), h = static_cast<uint32_t>(f->height);
    for (uint32_t y = 0; y < h; ++y)
    {
        uint8_t* row = f->data[0] + static_cast<size_t>(y) * f->linesize[0];
        for (uint32_t x = 0; x < w; ++x)
            row[x] = PatternLuma(frame, x, y, w, h);
    }
    for (int plane = 1; plane < 3; ++plane)
        for (uint32_t y = 0; y < (h + 1) / 2; ++y)
            memset(f->data[plane] + static_cast<size_t>(y) * f->linesize[plane], 128, (w + 1) / 2);
}

// The coding must match the sample format the writer chose: interleaved 16-bit for kPcmPosition,
// one float plane per channel otherwise.
void FillAudio(AVFrame* f, AudioCoding coding, int64_t position)
{
    const int channels = f->ch_layout.nb_channels;
    for (int i = 0; i < f->nb_samples; ++i)
    {
        const int64_t pos = position + i;
        if (coding == AudioCoding::kPcmPosition)
        {
            int16_t* out = reinterpret_cast<int16_t*>(f->data[0]) + i * channels;
            int16_t left = 0, right = 0;
            EncodeSamplePosition(pos, &left, &right);
            // Even channels carry the low half of the position and odd ones the high half, so at
            // least two channels are needed to read it back.
            for (int ch = 0; ch < channels; ++ch)
                out[ch] = ch % 2 == 0 ? left : right;
        }
        else
        {
            const double freq = ToneFrequency(pos, static_cast<uint32_t>(f->sample_rate));
            // The phase comes from the absolute position, so the wave runs on across frame
            // borders. It also stays unbroken where the tone steps: frequencies are multiples of
            // 100 Hz, so each has completed whole cycles at every 100 ms mark, such as 30 for 300
            // Hz and 40 for 400 Hz.
            const double v =
                0.5 * std::sin(2.0 * M_PI * freq * static_cast<double>(pos) / f->sample_rate);
            for (int ch = 0; ch < channels; ++ch)
                reinterpret_cast<float*>(f->data[ch])[i] = static_cast<float>(v);
        }
    }
}

} // namespace

void GenerateClip(const ClipInfo& clip, const std::string& path)
{
    CMediaWriter writer(path, MuxerName(clip.container));
    std::vector<Producer> producers;
    for (uint32_t p = 0; p < clip.program_count; ++p)
    {
        const ProgramInfo& prog = clip.programs[p];
        std::vector<int> tracks;
        if (prog.has_video)
        {
            VideoTrackParams v;
            v.width = static_cast<int>(prog.width);
            v.height = static_cast<int>(prog.height);
            v.frame_rate =
                AVRational{static_cast<int>(prog.fps_num), static_cast<int>(prog.fps_den)};
            // Variable-rate clips count in milliseconds since their frames differ in length.
            // Otherwise one tick is one frame, 1/25 s at 25 fps, and the frame number can serve as
            // timestamp.
            v.time_base = clip.vfr ? AVRational{1, 1000} : av_inv_q(v.frame_rate);
            v.gop = static_cast<int>(clip.gop);
            v.b_frames = static_cast<int>(clip.b_frames);
            v.forced_b_frames = clip.forced_b_frames;
            v.interlaced = clip.interlaced;
            v.lossless = clip.lossless;
            tracks.push_back(writer.AddVideo(v));
            producers.push_back({Producer::kVideo, tracks.back(), p});
        }
        if (prog.audio != AudioCoding::kNone)
        {
            AudioTrackParams a;
            a.codec = prog.audio == AudioCoding::kAac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE;
            a.sample_rate = static_cast<int>(prog.sample_rate);
            a.channels = static_cast<int>(prog.channels);
            tracks.push_back(writer.AddAudio(a));
            producers.push_back({Producer::kAudio, tracks.back(), p});
        }
        if (clip.subtitles)
            producers.push_back({Producer::kText, writer.AddSubtitle(), p});
        if (clip.program_count > 1)
            writer.AddProgram(prog.program_id, tracks);
    }
    // Writes the header, so every track and program must have been added by now.
    writer.Begin();

    for (;;)
    {
        Producer* next = nullptr;
        // The strict comparison lets the producer added first win a tie, so video goes ahead of
        // the audio of its program.
        for (Producer& pr : producers)
            if (pr.next_ms >= 0 && (!next || pr.next_ms < next->next_ms))
                next = &pr;
        if (!next)
            break;
        const ProgramInfo& prog = clip.programs[next->program];
        if (next->kind == Producer::kVideo)
        {
            FramePtr f = NewFrame();
            f->format = AV_PIX_FMT_YUV420P;
            f->width = static_cast<int>(prog.width);
            f->height = static_cast<int>(prog.height);
            Zentro::FFCheck(av_frame_get_buffer(f.get(), 0), "av_frame_get_buffer");
            // During the lead-in every frame repeats picture 0. With still_lead_in at 40, frames 0
            // to 39 look the same and frame 40 shows picture 40; timestamps advance as usual.
            DrawPicture(f.get(), next->next < clip.still_lead_in ? 0 : next->next);
            const int32_t ms = FrameTimeMs(clip, next->next);
            f->pts = clip.vfr ? ms : next->next;
            f->interlaced_frame = clip.interlaced;
            f->top_field_first = clip.interlaced;
            writer.WriteVideo(next->track, f.get());
            ++next->next;
            next->next_ms = next->next < prog.frames ? FrameTimeMs(clip, next->next) : -1.0;
        }
        else if (next->kind == Producer::kAudio)
        {
            // Length in samples: 3000 ms at 48000 Hz is 144000. With frames of 1024 samples that
            // makes 140 full frames and a last one of 640, which the minimum below cuts to size.
            const int64_t total = static_cast<int64_t>(prog.audio_ms) * prog.sample_rate / 1000;
            const int64_t left = total - next->next;
            FramePtr f = NewFrame();
            f->format = writer.AudioFormat(next->track);
            f->sample_rate = static_cast<int>(prog.sample_rate);
            av_channel_layout_default(&f->ch_layout, static_cast<int>(prog.channels));
            f->nb_samples =
                static_cast<int>(std::min<int64_t>(writer.AudioFrameSize(next->track), left));
            // The buffer is sized from the format, channel layout and sample count, so those must
            // be set before this call.
            Zentro::FFCheck(av_frame_get_buffer(f.get(), 0), "av_frame_get_buffer");
            FillAudio(f.get(), prog.audio, next->next);
            // The audio encoder's time base is one sample, so the position is the timestamp.
            f->pts = next->next;
            writer.WriteAudio(next->track, f.get());
            next->next += static_cast<uint32_t>(f->nb_samples);
            next->next_ms = next->next < total ? next->next * 1000.0 / prog.sample_rate : -1.0;
        }
        else
        {
            const SubtitleCue& cue = kSubtitleCues[next->next];
            writer.WriteText(next->track, cue.start_ms, cue.end_ms, cue.text);
            ++next->next;
            next->next_ms =
                next->next < kSubtitleCueCount ? kSubtitleCues[next->next].start_ms : -1.0;
        }
    }
    writer.Finish();
}

} // namespace TestMedia
