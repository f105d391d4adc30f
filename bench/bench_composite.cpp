// Per-frame cost of the watermark compositor on 1080p frames, next to the cost of decoding
// those frames: one PNG watermark with alpha, one text watermark, and both together. Decoding
// and the compositor runs alternate pair by pair; each pair gives the ratio compositor / decode
// per frame, printed as the median with its spread.
//
//   bench_composite [frames] [pairs]   (default 100 frames, 5 pairs)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

// Writes a synthetic clip and a one-picture logo into a temporary directory of its own, then
// decodes the clip once into memory. Those decoded frames and three compositors, all built before
// any timing starts, are shared by every pair, so watermark setup stays out of the results. Each
// pair times a fresh decode first and then, for each compositor, drawing in place and drawing
// through Apply. The ratios divide by the decode time pushed last, so decoding has to lead each
// pair.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench/bench_support.h"
#include "host/services/processing/media_decoder.h"
#include "host/services/processing/processing_factory.h"
#include "host/zentro/boundary_ptr.h"
#include "host/zentro/video_frame.h"
#include "zentro/pixel_formats.h"

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Leaves through std::exit, so callers need no path after a failure; objects on the stack are not
// destroyed.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_composite: %s\n", what);
    std::exit(1);
}

// Encodes frames of a moving gradient with `codec_id` into a file the decoder reads back.
void WriteClip(const std::string& path, AVCodecID codec_id, AVPixelFormat format, int frames,
               int width, int height)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str()) < 0)
        Fail("no muxer");
    const AVCodec* codec = avcodec_find_encoder(codec_id);
    if (!codec)
        Fail("no encoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    ctx->time_base = {1, 25};
    ctx->bit_rate = 8000000;
    ctx->gop_size = 12;
    // Has to be set before the encoder opens: such a container keeps the codec headers in its own
    // header, and the encoder must then produce them as extradata. The parameters are copied to
    // the stream after opening for the same reason.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        Fail("cannot open the encoder");
    AVStream* stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(stream->codecpar, ctx);
    stream->time_base = ctx->time_base;
    // Muxers that open their own files, such as the numbered-image one used for the PNG, carry
    // AVFMT_NOFILE and must not be given an I/O context here.
    if (!(out->oformat->flags & AVFMT_NOFILE) &&
        avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        Fail("cannot write the clip");
    if (avformat_write_header(out, nullptr) < 0)
        Fail("cannot write the header");
    // Size and format must be set before the buffer is requested. Alignment 0 lets FFmpeg choose,
    // so a row may be longer than its visible pixels.
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    auto drain = [&]()
    {
        // Zero means one packet was delivered; needing more input or reaching the end both stop
        // the loop.
        while (avcodec_receive_packet(ctx, packet) == 0)
        {
            // Writing the header may change the stream's time base, so timestamps are converted
            // from the encoder's. With 1/25 and a stream base of 1/1000, pts 3 becomes 120.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's reference and leaves it blank, so the same packet can be
            // filled again without an unref.
            av_interleaved_write_frame(out, packet);
        }
    };
    for (int i = 0; i < frames; ++i)
    {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame its own copy in that case, so the fill below cannot alter it.
        av_frame_make_writable(frame);
        for (int p = 0; p < 4 && frame->data[p]; ++p)
        {
            // The condition covers the whole "or": YUV 4:2:0 at 1080 lines gives 1080 luma rows
            // and 540 for each chroma plane, while RGBA has a single full-height plane.
            const int rows = p == 0 || format == AV_PIX_FMT_RGBA ? height : height / 2;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < frame->linesize[p]; ++x)
                    frame->data[p][y * frame->linesize[p] + x] = uint8_t(x + y + i * 3);
        }
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    // A null frame starts flushing; packets the encoder still holds must be drained before the
    // trailer is written.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_write_trailer(out);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    if (!(out->oformat->flags & AVFMT_NOFILE))
        avio_closep(&out->pb);
    avformat_free_context(out);
}

// Both watermarks share every setting but the two alignments, which the caller passes.
Zentro::WatermarkDesc Desc(int32_t x_align, int32_t y_align)
{
    Zentro::WatermarkDesc desc{};
    desc.duration = -2;
    desc.zIndex = -1;
    desc.loop = 1;
    desc.x = 40;
    desc.y = 40;
    desc.xAlign = x_align;
    desc.yAlign = y_align;
    desc.width = desc.height = 65535;
    desc.x_end = desc.y_end = desc.run_start_time = desc.run_end_time = -1;
    desc.watermark_transparent_begin = desc.watermark_transparent_end = -1;
    return desc;
}

using ObjectPtr = Zentro::BoundaryPtr<Zentro::IAVVideoObject>;

ObjectPtr MakeCompositor(const std::string& png, bool picture, bool text)
{
    ObjectPtr object(HostServices::CreateProcessingObject("VideoComposite", nullptr));
    auto* composite = static_cast<Zentro::IAVComposite*>(object->QueryInterface("IAVComposite"));
    if (picture)
    {
        const Zentro::WatermarkDesc desc = Desc(2, 0);
        if (composite->AddWatermark(png.c_str(), &desc) < 0)
            Fail("cannot add the picture watermark");
    }
    if (text)
    {
        const Zentro::WatermarkDesc desc = Desc(0, 3);
        // With the picture already added, the text is not the first watermark, so the returned
        // index is used to find its object.
        const int32_t index = composite->AddWatermark("?size=48", &desc);
        auto* html = static_cast<Zentro::ISimpleHTMLRender*>(
            composite->GetWatermarkObject(index)->QueryInterface("ISimpleHTMLRender"));
        html->SetText("Cliprow benchmark 00:00:00");
    }
    return object;
}

// Decodes the clip; the frames are kept when `keep` is not null.
long Decode(const std::string& clip, std::vector<std::unique_ptr<Zentro::CAVVideoFrame>>* keep)
{
    // The decoder is built on each call, so a timed decode includes opening the clip.
    HostServices::CMediaDecoder decoder(clip, Zentro::MediaInputRules());
    int64_t ms = 0;
    long count = 0;
    while (AVFrame* frame = decoder.Next(&ms))
    {
        ++count;
        if (keep)
            keep->push_back(std::make_unique<Zentro::CAVVideoFrame>(Zentro::RefAVFrame(frame)));
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const BenchSupport::CommandLine command(
        argc, argv,
        "[FRAMES [PAIRS]]\n  the watermark compositor's cost per 1080p frame beside decoding "
        "(default 100 frames, 5 pairs)\n",
        {}, {}, 2);
    const int frames = command.PositionalCount(0, 100, 1);
    const int pairs = command.PositionalCount(1, 5, 1);
    // The process id keeps simultaneous runs apart and lets the final cleanup delete the whole
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench-composite-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string clip = (dir / "clip.mkv").string();
    const std::string png = (dir / "logo.png").string();
    WriteClip(clip, AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, frames, kWidth, kHeight);
    WriteClip((dir / "logo-%d.png").string(), AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, 1, 320, 180);
    // The image muxer replaces %d with a number starting at 1, so the single picture arrives as
    // logo-1.png.
    std::filesystem::rename(dir / "logo-1.png", png);

    // The decoded frames the compositor draws on; the decoder keeps references to the frames
    // it predicts from, and drawing in place needs them exclusive (done outside the timing).
    std::vector<std::unique_ptr<Zentro::CAVVideoFrame>> decoded;
    Decode(clip, &decoded);
    if (decoded.empty())
        Fail("nothing decoded");
    for (auto& frame : decoded)
        frame->MakeWritable();
    // Per-frame figures divide by the frames actually decoded, not by the number requested; the
    // check above rules out zero.
    const double count = static_cast<double>(decoded.size());

    const struct
    {
        const char* name;
        bool picture, text;
    } runs[] = {{"PNG watermark (alpha)", true, false},
                {"text watermark", false, true},
                {"PNG + text", true, true}};
    constexpr size_t kRuns = sizeof runs / sizeof runs[0];
    std::vector<ObjectPtr> compositors;
    for (const auto& run : runs)
        compositors.push_back(MakeCompositor(png, run.picture, run.text));

    std::vector<double> decode_ms;
    std::vector<double> in_place_ms[kRuns], copied_ms[kRuns], in_place_ratio[kRuns],
        copied_ratio[kRuns];
    for (int pair = 0; pair < pairs; ++pair)
    {
        const BenchSupport::Run decoding =
            BenchSupport::InProcess([&] { return Decode(clip, nullptr); });
        decode_ms.push_back(decoding.wall_s * 1000.0 / count);
        for (size_t r = 0; r < kRuns; ++r)
        {
            Zentro::IAVVideoObject* compositor = compositors[r].get();
            const BenchSupport::Run in_place = BenchSupport::InProcess(
                [&]
                {
                    // Times step by 40 ms, matching 25 fps: frame 10 is drawn at 400. The frames
                    // are not restored between runs, so later passes draw over earlier watermarks.
                    for (size_t i = 0; i < decoded.size(); ++i)
                        compositor->ApplyInPlace(nullptr, int32_t(i * 40), decoded[i].get());
                    return static_cast<long>(decoded.size());
                });
            const BenchSupport::Run copied = BenchSupport::InProcess(
                [&]
                {
                    for (size_t i = 0; i < decoded.size(); ++i)
                        if (!compositor->Apply(nullptr, int32_t(i * 40), decoded[i].get()))
                            Fail("Apply failed");
                    return static_cast<long>(decoded.size());
                });
            in_place_ms[r].push_back(in_place.wall_s * 1000.0 / count);
            copied_ms[r].push_back(copied.wall_s * 1000.0 / count);
            // Both values come from the same pair: 4 ms decoding and 1 ms drawing per frame give
            // 0.25.
            in_place_ratio[r].push_back(in_place_ms[r].back() / decode_ms.back());
            copied_ratio[r].push_back(copied_ms[r].back() / decode_ms.back());
        }
    }

    BenchSupport::PrintHeader(std::to_string(decoded.size()) + " frames of " +
                                  std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                  " yuv420p: watermark compositor against decoding (mpeg4)",
                              pairs);
    BenchSupport::PrintSpread("decode", decode_ms, " ms/frame");
    for (size_t r = 0; r < kRuns; ++r)
    {
        BenchSupport::PrintSpread(std::string(runs[r].name) + ", in place", in_place_ms[r],
                                  " ms/frame");
        BenchSupport::PrintSpread(std::string(runs[r].name) + ", Apply (copy + draw)", copied_ms[r],
                                  " ms/frame");
        BenchSupport::PrintSpread("  ratio in place / decode", in_place_ratio[r]);
        BenchSupport::PrintSpread("  ratio Apply / decode", copied_ratio[r]);
    }
    // With an error code the removal reports failure without throwing, so a leftover file does not
    // change the exit status.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
