// GenerateClip: the pictures, sound and subtitles of one clip, written in time order.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

// Builds one clip as a media file: it draws the pictures, synthesises the sound and hands both,
// with the subtitle cues, to a CMediaWriter. GenerateClip adds the tracks with a Producer for
// each, calls Begin, then keeps letting the producer with the earliest next_ms make one frame or
// cue, and ends with Finish. A picture passes from DrawPicture, which undoes the display rotation,
// through InFormat to the encoder's pixel format. Sound comes from FillAudio as sample positions,
// a tone or seeded noise. Each producer has its own counter and noise state, while the scaler and
// the turned-picture buffer are shared.
extern "C"
{
#include <libswscale/swscale.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "tests/media/media_writer.h"
#include "tests/media/test_media.h"

namespace TestMedia
{
namespace
{

using FramePtr = Zentro::AVFramePtr;

// The frame has no buffers yet: the caller sets the format and the size or sample count, then
// calls av_frame_get_buffer, which reads them.
FramePtr NewFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::runtime_error("av_frame_alloc: out of memory");
    return frame;
}

// These are libavformat's short names. They follow the container and not the file extension, so an
// .m4a clip marked kMp4 goes to the mp4 muxer.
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
    case Container::kWebm:
        return "webm";
    case Container::kAvi:
        return "avi";
    }
    // Reached when the value matches no case. As the switch has no default label, a compiler can
    // warn when a new Container is not handled.
    return "matroska";
}

VideoEncoder EncoderOf(VideoCoding coding)
{
    switch (coding)
    {
    case VideoCoding::kH264:
        return VideoEncoder::kX264;
    case VideoCoding::kHevc10:
        return VideoEncoder::kX265Main10;
    case VideoCoding::kVp9:
        return VideoEncoder::kVpxVp9;
    case VideoCoding::kMpeg2:
        return VideoEncoder::kMpeg2;
    case VideoCoding::kProRes:
        return VideoEncoder::kProResKs;
    case VideoCoding::kMjpeg:
        return VideoEncoder::kMjpeg;
    }
    return VideoEncoder::kX264;
}

// kAac and kAacNoise both end in the default, as would kNone; GenerateClip rules kNone out before
// it asks.
AVCodecID AudioCodecOf(AudioCoding coding)
{
    switch (coding)
    {
    case AudioCoding::kPcmPosition:
        return AV_CODEC_ID_PCM_S16LE;
    case AudioCoding::kPcm24Position:
        return AV_CODEC_ID_PCM_S24LE;
    case AudioCoding::kOpusNoise:
        return AV_CODEC_ID_OPUS;
    case AudioCoding::kAc3Noise:
        return AV_CODEC_ID_AC3;
    case AudioCoding::kMp3Noise:
        return AV_CODEC_ID_MP3;
    default:
        return AV_CODEC_ID_AAC;
    }
}

// Band-limited noise: white noise from a fixed seed through two one-pole low-pass stages
// (about 3 kHz at 48 kHz), which every lossy codec keeps close to its waveform.
struct NoiseSource
{
    uint32_t state = 0x2545F491u;
    double low1 = 0.0;
    double low2 = 0.0;
    double Next()
    {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence repeats exactly from
        // run to run.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits, 0 to 16777215, map to -1 up to just below 1. The low bits of such a
        // generator repeat with short periods and are dropped.
        const double white = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        low1 += 0.32 * (white - low1);
        low2 += 0.32 * (low1 - low2);
        // The filters lower the level; the gain brings some of it back and the clamp bounds the
        // peaks at 0.9.
        return std::max(-0.9, std::min(0.9, 1.4 * low2));
    }
};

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
    uint32_t program;
    Producer(Kind k, int t, uint32_t p) : kind(k), track(t), program(p) {}
    uint32_t next = 0;    // next frame, sample position or cue
    // A negative time marks a producer with nothing left to make.
    double next_ms = 0.0; // its time
    NoiseSource noise;
};

// Where a pixel (x, y) of the coded picture shows once the display turns the picture by the
// rotation (quarter turns clockwise: display matrix -90 is one).
void DisplayedAt(int quarter_turns, uint32_t coded_w, uint32_t coded_h, uint32_t x, uint32_t y,
                 uint32_t* dx, uint32_t* dy)
{
    switch (quarter_turns)
    {
    // With a coded size of 1280x720, pixel (0, 0) shows at (719, 0), the top right corner of the
    // 720x1280 display.
    case 1:
        *dx = coded_h - 1 - y, *dy = x;
        return;
    case 2:
        *dx = coded_w - 1 - x, *dy = coded_h - 1 - y;
        return;
    case 3:
        *dx = y, *dy = coded_w - 1 - x;
        return;
    default:
        *dx = x, *dy = y;
    }
}

// The rotation must be a multiple of 90, as the division drops the rest. Adding 4 lifts negative
// remainders: -90 gives 1, 180 gives -2 and then 2, 90 gives -1 and then 3.
int QuarterTurns(int32_t rotation)
{
    // FFmpeg turns the picture clockwise by minus the matrix's angle.
    return ((-rotation / 90) % 4 + 4) % 4;
}

// The picture of frame n as the clip shows it (display_w x display_h), coded turned back by
// the rotation, into a yuv420p frame of the coded size.
void DrawPicture(AVFrame* f, uint32_t frame, int quarter_turns, uint32_t display_w,
                 uint32_t display_h, std::vector<uint8_t>* shown)
{
    const uint32_t w = static_cast<uint32_t>(f->width), h = static_cast<uint32_t>(f->height);
    // Without a turn the coded and displayed sizes are equal, so the pattern can go straight into
    // the luma plane.
    if (quarter_turns == 0)
    {
        DrawPattern(frame, w, h, f->data[0], f->linesize[0]);
    }
    else
    {
        shown->resize(static_cast<size_t>(display_w) * display_h);
        DrawPattern(frame, display_w, display_h, shown->data(), display_w);
        for (uint32_t y = 0; y < h; ++y)
        {
            // Rows are found by linesize, which alignment can make larger than the width; the
            // shown buffer is packed at display_w bytes a row.
            uint8_t* row = f->data[0] + static_cast<size_t>(y) * f->linesize[0];
            for (uint32_t x = 0; x < w; ++x)
            {
                uint32_t dx = x, dy = y;
                DisplayedAt(quarter_turns, w, h, x, y, &dx, &dy);
                row[x] = (*shown)[static_cast<size_t>(dy) * display_w + dx];
            }
        }
    }
    // 128 is neutral chroma, so the picture is grey and luma alone carries the pattern. The halves
    // round up to cover an odd width or height.
    for (int plane = 1; plane < 3; ++plane)
        for (uint32_t y = 0; y < (h + 1) / 2; ++y)
            memset(f->data[plane] + static_cast<size_t>(y) * f->linesize[plane], 128, (w + 1) / 2);
}

struct ScalerFree
{
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// The drawn yuv420p picture in the encoder's format.
FramePtr InFormat(FramePtr drawn, AVPixelFormat format,
                  std::unique_ptr<SwsContext, ScalerFree>* scaler)
{
    if (format == AV_PIX_FMT_YUV420P)
        return drawn;
    FramePtr out = NewFrame();
    out->format = format;
    out->width = drawn->width;
    out->height = drawn->height;
    Zentro::FFCheck(av_frame_get_buffer(out.get(), 0), "av_frame_get_buffer");
    // Built once, for the size and format of the first converted frame, and then kept; later
    // frames that need converting must match both.
    if (!*scaler)
        scaler->reset(sws_getContext(drawn->width, drawn->height, AV_PIX_FMT_YUV420P, out->width,
                                     out->height, format, SWS_POINT, nullptr, nullptr, nullptr));
    if (!*scaler)
        throw std::runtime_error("sws_getContext: no conversion to the encoder's format");
    // Both sides have the same size, so this changes the pixel format and leaves the geometry
    // alone.
    sws_scale(scaler->get(), drawn->data, drawn->linesize, 0, drawn->height, out->data,
              out->linesize);
    // sws_scale moves pixels only. Without this step the timestamp, field flags and sample aspect
    // set on the drawn frame would be lost.
    Zentro::FFCheck(av_frame_copy_props(out.get(), drawn.get()), "av_frame_copy_props");
    return out;
}

// The position track's pair as a sample of the track's format.
void PutPosition(AVFrame* f, int i, int64_t pos, int channels)
{
    int16_t left = 0, right = 0;
    EncodeSamplePosition(pos, &left, &right);
    if (f->format == AV_SAMPLE_FMT_S32)
    {
        // The 16-bit value goes into the upper half, so an encoder that keeps the top 24 bits
        // loses nothing. The shift is done unsigned because the value can be negative: -2 becomes
        // 0xFFFE0000.
        int32_t* out = reinterpret_cast<int32_t*>(f->data[0]) + i * channels;
        for (int ch = 0; ch < channels; ++ch)
            out[ch] = static_cast<int32_t>(static_cast<uint32_t>(ch % 2 == 0 ? left : right) << 16);
        return;
    }
    int16_t* out = reinterpret_cast<int16_t*>(f->data[0]) + i * channels;
    for (int ch = 0; ch < channels; ++ch)
        out[ch] = ch % 2 == 0 ? left : right;
}

// All channels get the same level. Packed float interleaves them in one plane; any other format is
// taken to be planar float, with one plane per channel and room for eight in data.
void PutLevel(AVFrame* f, int i, double v, int channels)
{
    if (f->format == AV_SAMPLE_FMT_FLT)
    {
        float* out = reinterpret_cast<float*>(f->data[0]) + i * channels;
        for (int ch = 0; ch < channels; ++ch)
            out[ch] = static_cast<float>(v);
        return;
    }
    for (int ch = 0; ch < channels; ++ch)
        reinterpret_cast<float*>(f->data[ch])[i] = static_cast<float>(v);
}

// count samples of the track from position on (positions count from the clip's origin:
// first_position is where the track starts); the rest of the frame is silence.
void FillAudio(AVFrame* f, AudioCoding coding, int64_t position, int64_t first_position, int count,
               NoiseSource* noise)
{
    const int channels = f->ch_layout.nb_channels;
    for (int i = 0; i < f->nb_samples; ++i)
    {
        // The tone is computed from pos rather than a running phase, so it carries on across frame
        // borders. The noise depends on call order: one draw per real sample, shared by all
        // channels.
        const int64_t pos = position + i;
        // Positions written into the sound are absolute: a track starting 300 ms late at 48 kHz
        // has first_position 14400, so its first sample carries 14400 although pos is 0.
        if (coding == AudioCoding::kPcmPosition || coding == AudioCoding::kPcm24Position)
            PutPosition(f, i, i < count ? first_position + pos : 0, channels);
        else if (coding == AudioCoding::kAac)
            PutLevel(f, i,
                     i < count
                         ? 0.5 *
                               std::sin(2.0 * M_PI *
                                        ToneFrequency(pos, static_cast<uint32_t>(f->sample_rate)) *
                                        static_cast<double>(pos) / f->sample_rate)
                         : 0.0,
                     channels);
        else
            PutLevel(f, i, i < count ? noise->Next() : 0.0, channels);
    }
}

} // namespace

void GenerateClip(const ClipInfo& clip, const std::string& path)
{
    CMediaWriter writer(path, MuxerName(clip.container));
    if (clip.timecode)
        writer.SetMetadata("timecode", clip.timecode);
    std::vector<Producer> producers;
    const int turns = QuarterTurns(clip.rotation);
    for (uint32_t p = 0; p < clip.program_count; ++p)
    {
        const ProgramInfo& prog = clip.programs[p];
        std::vector<int> tracks;
        if (prog.has_video)
        {
            VideoTrackParams v;
            v.encoder = EncoderOf(clip.video_coding);
            v.width = static_cast<int>(CodedWidth(clip, p));
            v.height = static_cast<int>(CodedHeight(clip, p));
            v.frame_rate =
                AVRational{static_cast<int>(prog.fps_num), static_cast<int>(prog.fps_den)};
            // A variable-rate clip counts pts in milliseconds. Otherwise the unit is one frame,
            // 1/25 s at 25 fps, and pts is the frame number. The pts chosen in the loop below must
            // agree with this.
            v.time_base = clip.vfr ? AVRational{1, 1000} : av_inv_q(v.frame_rate);
            v.gop = static_cast<int>(clip.gop);
            v.b_frames = static_cast<int>(clip.b_frames);
            v.forced_b_frames = clip.forced_b_frames;
            v.interlaced = clip.interlaced;
            v.lossless = clip.lossless;
            v.sample_aspect =
                AVRational{static_cast<int>(clip.sar_num), static_cast<int>(clip.sar_den)};
            v.rotation = clip.rotation;
            v.start_ms = clip.first_timestamp_ms;
            tracks.push_back(writer.AddVideo(v));
            producers.emplace_back(Producer::kVideo, tracks.back(), p);
        }
        if (prog.audio != AudioCoding::kNone)
        {
            AudioTrackParams a;
            a.codec = AudioCodecOf(prog.audio);
            a.sample_rate = static_cast<int>(prog.sample_rate);
            a.channels = static_cast<int>(prog.channels);
            // The first timestamp moves pictures and sound alike; the delay moves the sound alone.
            a.start_ms = clip.first_timestamp_ms + clip.audio_delay_ms;
            a.native_timing = clip.native_audio_timing;
            // Perceptual noise substitution replaces noisy bands with other noise, which would
            // destroy the waveform, so it is off for the AAC noise track.
            a.noise_substitution = prog.audio != AudioCoding::kAacNoise;
            tracks.push_back(writer.AddAudio(a));
            producers.emplace_back(Producer::kAudio, tracks.back(), p);
            // The scheduler needs the delay too, or late sound would be written ahead of earlier
            // pictures. It must not be negative, since that reads as finished.
            producers.back().next_ms = clip.audio_delay_ms;
        }
        // The subtitle track is not added to tracks, so AddProgram does not list it.
        if (clip.subtitles)
            producers.emplace_back(Producer::kText, writer.AddSubtitle(), p);
        if (clip.program_count > 1)
            writer.AddProgram(prog.program_id, tracks);
    }
    writer.Begin();

    // Frames are timed from the first picture; the origin may lie before it.
    const int32_t video_start = VideoStartMs(clip);
    std::unique_ptr<SwsContext, ScalerFree> scaler;
    std::vector<uint8_t> shown; // a turned picture as displayed
    for (;;)
    {
        Producer* next = nullptr;
        // The strict comparison leaves ties to the producer added first, so a program's video goes
        // before its sound. The pointer stays valid because producers no longer grows.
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
            f->width = static_cast<int>(CodedWidth(clip, next->program));
            f->height = static_cast<int>(CodedHeight(clip, next->program));
            Zentro::FFCheck(av_frame_get_buffer(f.get(), 0), "av_frame_get_buffer");
            // Frames before still_lead_in repeat picture 0: with 40, frames 0 to 39 look alike and
            // frame 40 shows its own pattern.
            DrawPicture(f.get(), next->next < clip.still_lead_in ? 0 : next->next, turns,
                        prog.width, prog.height, &shown);
            const int32_t ms = FrameTimeMs(clip, next->next) - video_start;
            f->pts = clip.vfr ? ms : next->next;
            f->interlaced_frame = clip.interlaced;
            f->top_field_first = clip.interlaced;
            f->sample_aspect_ratio =
                AVRational{static_cast<int>(clip.sar_num), static_cast<int>(clip.sar_den)};
            FramePtr coded = InFormat(std::move(f), writer.VideoFormat(next->track), &scaler);
            writer.WriteVideo(next->track, coded.get());
            ++next->next;
            next->next_ms =
                next->next < prog.frames ? FrameTimeMs(clip, next->next) - video_start : -1.0;
        }
        else if (next->kind == Producer::kAudio)
        {
            // Multiplied in 64 bits. For example, 1502 ms at 48 kHz is 72096 samples: with 1024 to
            // a frame, 70 full frames and a last count of 416.
            const int64_t total = static_cast<int64_t>(prog.audio_ms) * prog.sample_rate / 1000;
            const int64_t left = total - next->next;
            const int frame_size = writer.AudioFrameSize(next->track);
            const int count = static_cast<int>(std::min<int64_t>(frame_size, left));
            FramePtr f = NewFrame();
            f->format = writer.AudioFormat(next->track);
            f->sample_rate = static_cast<int>(prog.sample_rate);
            av_channel_layout_default(&f->ch_layout, static_cast<int>(prog.channels));
            // An encoder that refuses short frames gets a full last one, and FillAudio pads it
            // with silence.
            f->nb_samples = writer.AudioTakesShortFrames(next->track) ? count : frame_size;
            Zentro::FFCheck(av_frame_get_buffer(f.get(), 0), "av_frame_get_buffer");
            const int64_t first_position =
                static_cast<int64_t>(AudioStartMs(clip)) * prog.sample_rate / 1000;
            FillAudio(f.get(), prog.audio, next->next, first_position, count, &next->noise);
            f->pts = next->next;
            writer.WriteAudio(next->track, f.get());
            // Advancing by count and not by nb_samples leaves padding out, so next lands exactly
            // on total and the track ends.
            next->next += static_cast<uint32_t>(count);
            next->next_ms = next->next < total
                                ? clip.audio_delay_ms + next->next * 1000.0 / prog.sample_rate
                                : -1.0;
        }
        else
        {
            // The first cue is read without a check, so the table needs at least one entry.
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
