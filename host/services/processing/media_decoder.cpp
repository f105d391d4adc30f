/*
 * Opens a media file, decodes its best video stream one picture at a time and converts pictures to
 * RGBA or 8-bit gray buffers. The constructor builds the chain from demuxer to decoder; Next pulls
 * packets through it until a frame comes out, and Rewind resets it for another pass. Both share
 * draining_, which records that the decoder has been told the file is at its end. The conversion
 * and scaling functions check the target size first and then go through the one Convert helper.
 */
#include "host/services/processing/media_decoder.h"

#include <algorithm>

extern "C"
{
#include <libavutil/imgutils.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/frame_scaler.h"
#include "host/zentro/host_error.h"
#include "host/zentro/media_input.h"
#include "host/zentro/picture_limits.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

// Converts (and scales) between two packed 8-bit layouts through swscale.
void Convert(const uint8_t* const src[4], const int src_pitch[4], int32_t sw, int32_t sh,
             AVPixelFormat sf, uint8_t* dst, int32_t dst_pitch, int32_t dw, int32_t dh,
             AVPixelFormat df)
{
    // The context is built for this one call and freed by its smart pointer, also when FFCheck
    // throws below.
    Zentro::SwsContextPtr sws(Zentro::MakeSwsContext(
        sw, sh, sf, dw, dh, df, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT));
    if (!sws)
        Zentro::RaiseHostError(Zentro::kErrHostFFmpeg, "sws_getContext failed for %s to %s",
                               av_get_pix_fmt_name(sf), av_get_pix_fmt_name(df));
    // The target is a single plane, so the other three entries stay empty. The source keeps all
    // four planes and pitches, which lets a planar frame such as YUV 4:2:0 come in here too.
    uint8_t* dst_planes[4] = {dst, nullptr, nullptr, nullptr};
    int dst_pitches[4] = {dst_pitch, 0, 0, 0};
    Zentro::FFCheck(sws_scale(sws.get(), src, src_pitch, 0, sh, dst_planes, dst_pitches),
                    "sws_scale");
}

} // namespace

CMediaDecoder::CMediaDecoder(const std::string& path, const Zentro::MediaInputRules& rules)
    : path_(path)
{
    AVFormatContext* format = nullptr;
    const int ret = Zentro::OpenMediaInput(&format, path, rules);
    if (ret < 0)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "cannot open %s: %s", path.c_str(),
                               Zentro::FFErrorText(ret).c_str());
    // From here format_ owns the context, so a throw further down still closes the file; format
    // stays as a plain alias for the calls below.
    format_.reset(format);
    Zentro::FFCheck(Zentro::FindStreamInfoWithinLimits(format), "avformat_find_stream_info");
    const AVCodec* codec = nullptr;
    // A negative result means that no video stream was found or that none has a decoder; on
    // success codec is the decoder for stream_.
    stream_ = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec)
        Zentro::RaiseHostError(Zentro::kErrHostNoStream, "%s has no decodable picture",
                               path.c_str());
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_)
        throw std::bad_alloc();
    packet_ = NewPacket();
    frame_ = Zentro::NewAVFrame();
    Zentro::FFCheck(avcodec_parameters_to_context(codec_.get(), format->streams[stream_]->codecpar),
                    "avcodec_parameters_to_context");
    // Done while the context is still unopened, so the limits are in place before avcodec_open2
    // and the first packet.
    Zentro::LimitDecoderPictures(codec_.get());
    const int opened = avcodec_open2(codec_.get(), codec, nullptr);
    if (opened < 0)
        Zentro::RaiseHostError(Zentro::kErrHostDecoder, "cannot decode %s: %s", path.c_str(),
                               Zentro::FFErrorText(opened).c_str());
}

// Drains before it feeds: a finished frame is asked for first, and a packet is read only when the
// decoder answers EAGAIN. One packet may yield no frame or several, hence the loop.
AVFrame* CMediaDecoder::Next(int64_t* ms)
{
    for (;;)
    {
        const int got = avcodec_receive_frame(codec_.get(), frame_.get());
        if (got == 0)
        {
            const AVStream* st = format_->streams[stream_];
            const int64_t pts = frame_->best_effort_timestamp;
            // Times count from the stream's own start. With a time base of 1/90000, start 9000 and
            // pts 18000, 9000 ticks remain, which is 100 ms. A frame without a timestamp reports
            // 0.
            const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
            *ms = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts - start, st->time_base, {1, 1000});
            return frame_.get();
        }
        if (got == AVERROR_EOF)
            return nullptr;
        if (got != AVERROR(EAGAIN))
            Zentro::FFCheck(got, "avcodec_receive_frame");
        // The decoder already knows that no more data comes, so a request for input ends the
        // stream instead of reading again.
        if (draining_)
            return nullptr;
        const int read = av_read_frame(format_.get(), packet_.get());
        if (read == AVERROR_EOF)
        {
            // A null packet puts the decoder in drain mode: frames it still holds back, for
            // example for reordering, come out on the next rounds until it returns AVERROR_EOF.
            draining_ = true;
            Zentro::FFCheck(avcodec_send_packet(codec_.get(), nullptr), "avcodec_send_packet");
            continue;
        }
        Zentro::FFCheck(read, "av_read_frame");
        if (packet_->stream_index == stream_)
        {
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            // A damaged packet costs one picture, not the whole watermark.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                Zentro::FFCheck(sent, "avcodec_send_packet");
        }
        // av_read_frame hands over a reference each time, so it is released before the packet is
        // reused, also for packets of other streams that were skipped.
        av_packet_unref(packet_.get());
    }
}

void CMediaDecoder::Rewind()
{
    // The lowest possible timestamp stands for the beginning, whatever start time the stream has,
    // even a negative one.
    Zentro::FFCheck(av_seek_frame(format_.get(), stream_, INT64_MIN, AVSEEK_FLAG_BACKWARD),
                    "av_seek_frame");
    // Drops frames left from before the seek and ends drain mode; without it a decoder that had
    // reached its end would go on returning AVERROR_EOF.
    avcodec_flush_buffers(codec_.get());
    draining_ = false;
}

int64_t CMediaDecoder::DurationMs() const
{
    const AVStream* st = format_->streams[stream_];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return av_rescale_q(st->duration, st->time_base, {1, 1000});
    // The container's duration is in AV_TIME_BASE units, microseconds, so dividing by 1000 gives
    // ms. It is used only when the stream has no length of its own.
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
        return format_->duration / 1000;
    return 0;
}

int64_t CMediaDecoder::FrameDurationMs() const
{
    const AVStream* st = format_->streams[stream_];
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 40;
    // The interval is the inverse of the rate, rounded to nearest: 30000/1001 gives 1001000/30000,
    // so 33 ms. The floor of 1 keeps very high rates from giving 0.
    return std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
}

// Goes by the demuxer's name alone: "png_pipe" ends in "_pipe" and counts as a picture,
// "matroska,webm" does not.
bool CMediaDecoder::IsStillImage() const
{
    const std::string name = format_->iformat->name;
    const std::string pipe = "_pipe";
    return name.size() > pipe.size() &&
           name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0;
}

Tevlin::RgbaPicture CMediaDecoder::ToRgba(const AVFrame* frame, int32_t w, int32_t h)
{
    // The size is checked before the buffer is allocated. Width and height fall back separately: w
    // 320 and h 0 on a 1920x1080 frame give 320x1080, so the proportions are not kept.
    Zentro::CheckPictureSize(w > 0 ? w : frame->width, h > 0 ? h : frame->height, "picture");
    Tevlin::RgbaPicture picture(w > 0 ? w : frame->width, h > 0 ? h : frame->height);
    Convert(frame->data, frame->linesize, frame->width, frame->height, AVPixelFormat(frame->format),
            picture.pixels.data(), picture.Stride(), picture.width, picture.height,
            AV_PIX_FMT_RGBA);
    // Pictures without an alpha channel are opaque; swscale already fills 255 for them.
    return picture;
}

GrayPicture CMediaDecoder::ToGray(const AVFrame* frame, int32_t w, int32_t h)
{
    Zentro::CheckPictureSize(w > 0 ? w : frame->width, h > 0 ? h : frame->height, "mask");
    GrayPicture picture;
    picture.width = w > 0 ? w : frame->width;
    picture.height = h > 0 ? h : frame->height;
    picture.pixels.assign(size_t(picture.width) * size_t(picture.height), 0);
    Convert(frame->data, frame->linesize, frame->width, frame->height, AVPixelFormat(frame->format),
            picture.pixels.data(), picture.width, picture.width, picture.height, AV_PIX_FMT_GRAY8);
    return picture;
}

namespace
{

// convert(frame) of the first picture the file at path decodes to, while the decoder holding
// it is alive.
template <typename Convert>
auto ConvertFirstPicture(const std::string& path, const Zentro::MediaInputRules& rules,
                         Convert&& convert)
{
    // The frame belongs to decoder, which is destroyed on return, so convert must return a picture
    // with its own pixels and nothing that points into the frame.
    CMediaDecoder decoder(path, rules);
    int64_t ms = 0;
    const AVFrame* frame = decoder.Next(&ms);
    if (!frame)
        Zentro::RaiseHostError(Zentro::kErrHostDecoder, "%s holds no picture", path.c_str());
    return convert(frame);
}

} // namespace

Tevlin::RgbaPicture CMediaDecoder::LoadPicture(const std::string& path,
                                               const Zentro::MediaInputRules& rules)
{
    return ConvertFirstPicture(path, rules,
                               [](const AVFrame* frame) { return ToRgba(frame, 0, 0); });
}

GrayPicture CMediaDecoder::LoadMask(const std::string& path, const Zentro::MediaInputRules& rules)
{
    return ConvertFirstPicture(path, rules,
                               [](const AVFrame* frame) { return ToGray(frame, 0, 0); });
}

Tevlin::RgbaPicture ScaleRgba(const Tevlin::RgbaPicture& picture, int32_t w, int32_t h)
{
    // Here w and h are taken as given; 0 does not stand for the source's size as it does in
    // ToRgba.
    Zentro::CheckPictureSize(w, h, "scaled picture");
    Tevlin::RgbaPicture out(w, h);
    const uint8_t* src[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    const int pitch[4] = {picture.Stride(), 0, 0, 0};
    Convert(src, pitch, picture.width, picture.height, AV_PIX_FMT_RGBA, out.pixels.data(),
            out.Stride(), w, h, AV_PIX_FMT_RGBA);
    return out;
}

GrayPicture ScaleGray(const GrayPicture& picture, int32_t w, int32_t h)
{
    Zentro::CheckPictureSize(w, h, "scaled mask");
    GrayPicture out;
    out.width = w;
    out.height = h;
    out.pixels.assign(size_t(w) * size_t(h), 0);
    const uint8_t* src[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    // Gray rows have no padding, so the pitch equals the width, for source and target alike.
    const int pitch[4] = {picture.width, 0, 0, 0};
    Convert(src, pitch, picture.width, picture.height, AV_PIX_FMT_GRAY8, out.pixels.data(), w, w, h,
            AV_PIX_FMT_GRAY8);
    return out;
}

} // namespace HostServices
