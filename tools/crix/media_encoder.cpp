#include "tools/crix/media_encoder.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/crix/crix_error.h"
#include "tools/crix/pipe_output.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Crix
{

namespace
{

bool IsJpegRangeFormat(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
           format == AV_PIX_FMT_YUVJ411P;
}

// The YUV twin of a YUVJ format, which the encoder is given with its range marked instead.
AVPixelFormat WithoutJpegRange(AVPixelFormat format)
{
    switch (format)
    {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

bool Lists(const AVPixelFormat* formats, AVPixelFormat format)
{
    for (; formats && *formats != AV_PIX_FMT_NONE; ++formats)
        if (*formats == format || WithoutJpegRange(*formats) == format)
            return true;
    return false;
}

std::string FormatNames(const AVPixelFormat* formats)
{
    std::string names;
    for (; formats && *formats != AV_PIX_FMT_NONE; ++formats)
        names += (names.empty() ? "" : " ") + std::string(av_get_pix_fmt_name(*formats));
    return names;
}

// The encoder's input format, as ffmpeg chooses it: the one asked for (which the encoder must
// take), else yuv420p where the encoder takes it, else the one of its formats nearest to
// yuv420p that swscale can make. A YUVJ format becomes its YUV twin in full range.
AVPixelFormat ChooseVideoFormat(const AVCodec* codec, const std::string& wanted, bool* full_range)
{
    const AVPixelFormat* formats = codec->pix_fmts;
    AVPixelFormat chosen = AV_PIX_FMT_YUV420P;
    if (!wanted.empty())
    {
        chosen = av_get_pix_fmt(wanted.c_str());
        if (chosen == AV_PIX_FMT_NONE)
            throw UsageError("--pix-fmt: FFmpeg has no pixel format '" + wanted + "'");
        if (formats && !Lists(formats, chosen))
            throw CommandError(Zentro::kErrHostUnsupported,
                               std::string(codec->name) + " does not take the pixel format " +
                                   wanted + "; it takes " + FormatNames(formats));
    }
    else if (formats && !Lists(formats, chosen))
    {
        std::vector<AVPixelFormat> makeable;
        for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
            if (sws_isSupportedOutput(WithoutJpegRange(*f)))
                makeable.push_back(*f);
        makeable.push_back(AV_PIX_FMT_NONE);
        chosen = avcodec_find_best_pix_fmt_of_list(makeable.data(), AV_PIX_FMT_YUV420P, 0, nullptr);
        if (chosen == AV_PIX_FMT_NONE)
            throw CommandError(Zentro::kErrHostUnsupported,
                               std::string(codec->name) +
                                   " takes none of the pixel formats crix "
                                   "can make (it takes " +
                                   FormatNames(formats) + ")");
    }
    // JPEG holds full-range YUV (the encoder refuses limited range without a strict setting).
    *full_range = IsJpegRangeFormat(chosen) || codec->id == AV_CODEC_ID_MJPEG;
    return WithoutJpegRange(chosen);
}

// The channel layout for `channels` that the encoder takes: that count when it can, else the
// most channels it takes below it, else its first (libmp3lame: mono or stereo).
void ChooseLayout(const AVCodec* codec, int channels, AVChannelLayout* layout)
{
    av_channel_layout_default(layout, channels);
    const AVChannelLayout* layouts = codec->ch_layouts;
    if (!layouts || !layouts[0].nb_channels)
        return;
    const AVChannelLayout* best = nullptr;
    for (const AVChannelLayout* l = layouts; l->nb_channels; ++l)
    {
        if (l->nb_channels == channels)
            return;
        if (l->nb_channels < channels && (!best || l->nb_channels > best->nb_channels))
            best = l;
    }
    av_channel_layout_uninit(layout);
    av_channel_layout_default(layout, best ? best->nb_channels : layouts[0].nb_channels);
}

// The supported rate closest to the wanted one (FFmpeg lists end with 0).
int ClosestRate(const AVCodec* codec, int wanted)
{
    // Without a list the encoder names no fixed rates, so the wanted one is kept. Otherwise 44100
    // against 48000, 24000, 16000 gives 48000, 3900 away; on a tie the strict comparison keeps the
    // earlier entry.
    if (!codec->supported_samplerates)
        return wanted;
    int best = codec->supported_samplerates[0];
    for (const int* rate = codec->supported_samplerates; *rate; ++rate)
        if (std::abs(*rate - wanted) < std::abs(best - wanted))
            best = *rate;
    return best;
}

// Refuses an encoder whose codec the container cannot store (libavformat knows for most).
void RequireContainerHolds(const AVFormatContext* output, const AVCodec* codec, const char* kind,
                           const char* option)
{
    // Only 0 is a definite no. A negative result means libavformat has no answer for this muxer,
    // and the encoder is then let through.
    if (avformat_query_codec(output->oformat, codec->id, FF_COMPLIANCE_NORMAL) == 0)
        throw CommandError(Zentro::kErrHostUnsupported,
                           std::string("the ") + output->oformat->name + " container cannot hold " +
                               codec->name + " " + kind + "; " + option +
                               " chooses another encoder");
}

// Widens the pipe behind standard output to 1 MiB where the system lets it: a raw picture is
// more than a whole pipe of the default 64 KiB, so the render and its reader would otherwise
// take turns waking each other many times for every picture. Nothing changes where it cannot.
void WidenOutputPipe()
{
#ifdef F_SETPIPE_SZ
    struct stat info
    {
    };
    if (fstat(STDOUT_FILENO, &info) == 0 && S_ISFIFO(info.st_mode))
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
}

} // namespace

MediaEncoder::MediaEncoder(const EncoderSettings& settings) : packet_(NewPacket())
{
    // Standard output is written through a context of crix's own that cannot seek (PipeOutput);
    // a container that seeks back to finish its index (mp4, mov) is written fragmented there.
    const bool to_pipe = settings.path == kStandardOutput;
    const std::string url = to_pipe ? "pipe:1" : settings.path;
    AVFormatContext* raw = nullptr;
    FFCheck(
        avformat_alloc_output_context2(&raw, nullptr, settings.format.muxer.c_str(), url.c_str()),
        "avformat_alloc_output_context2");
    output_.reset(raw);
    for (const auto& pair : settings.metadata)
        av_dict_set(&output_->metadata, pair.first.c_str(), pair.second.c_str(), 0);
    if (settings.joinable)
        output_->flags |= AVFMT_FLAG_BITEXACT;
    if (settings.copied_video)
        AddCopiedVideo(settings);
    else if (settings.video)
        OpenVideo(settings);
    if (settings.audio)
        OpenAudio(settings);
    if (to_pipe)
        WidenOutputPipe();
    if (to_pipe && !(output_->oformat->flags & AVFMT_NOFILE))
    {
        pipe_ = std::make_unique<PipeOutput>(STDOUT_FILENO);
        output_->pb = pipe_->Context();
        output_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    else if (!(output_->oformat->flags & AVFMT_NOFILE))
        FFCheck(avio_open(&output_->pb, url.c_str(), AVIO_FLAG_WRITE),
                ("avio_open " + settings.path).c_str());
    AVDictionary* options = nullptr;
    const std::string muxer = output_->oformat->name;
    const bool quicktime = muxer == "mp4" || muxer == "mov" || muxer == "ipod";
    if (to_pipe && quicktime)
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    if (quicktime && !settings.metadata.empty())
        av_dict_set(&options, "movflags", "+use_metadata_tags", AV_DICT_APPEND);
    // One picture under a name without a frame number: the image muxer writes that file.
    if (settings.format.single_picture)
        av_dict_set(&options, "update", "1", 0);
    const int header = avformat_write_header(output_.get(), &options);
    av_dict_free(&options);
    FFCheck(header, "avformat_write_header");
    header_written_ = true;
}

MediaEncoder::~MediaEncoder()
{
    if (finished_ || !header_written_)
        return;
    try
    {
        Finish();
    }
    catch (const std::exception&)
    {
        // A failing drain leaves what was written; the trailer is what makes it readable. A
        // trailer that failed (its reader went away) is not written again: the muxer is gone.
        if (!trailer_attempted_)
            av_write_trailer(output_.get());
    }
}

void MediaEncoder::OpenVideo(const EncoderSettings& settings)
{
    const AVCodec* codec = FindEncoder(settings.format.video_codec, AVMEDIA_TYPE_VIDEO, "--vcodec");
    RequireContainerHolds(output_.get(), codec, "video", "--vcodec");
    video_.reset(avcodec_alloc_context3(codec));
    if (!video_)
        throw CommandError(Zentro::kErrHostFFmpeg, "avcodec_alloc_context3: out of memory");
    bool full_range = false;
    video_format_ = ChooseVideoFormat(codec, settings.format.pix_fmt, &full_range);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(video_format_);
    const bool yuv = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
    video_range_ = full_range ? AVCOL_RANGE_JPEG : yuv ? AVCOL_RANGE_MPEG : AVCOL_RANGE_UNSPECIFIED;
    video_->width = settings.width;
    video_->height = settings.height;
    video_->pix_fmt = video_format_;
    video_->color_range = video_range_;
    video_->time_base = AVRational{settings.rate_den, settings.rate_num};
    video_->framerate = AVRational{settings.rate_num, settings.rate_den};
    video_->sample_aspect_ratio = AVRational{1, 1};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (settings.joinable)
        video_->flags |= AV_CODEC_FLAG_CLOSED_GOP | AV_CODEC_FLAG_BITEXACT;
    if (settings.format.crf >= 0 &&
        av_opt_set_int(video_->priv_data, "crf", settings.format.crf, 0) < 0)
        throw CommandError(Zentro::kErrHostUnsupported,
                           std::string("--crf: ") + codec->name + " has no constant rate factor");
    if (settings.format.video_bitrate > 0)
        video_->bit_rate = settings.format.video_bitrate;
    const std::string preset = !settings.format.preset.empty()         ? settings.format.preset
                               : std::string(codec->name) == "libx264" ? "medium"
                                                                       : "";
    if (!preset.empty())
    {
        const int set = av_opt_set(video_->priv_data, "preset", preset.c_str(), 0);
        if (set == AVERROR_OPTION_NOT_FOUND)
            throw CommandError(Zentro::kErrHostUnsupported,
                               std::string("--preset: ") + codec->name + " has no presets");
        if (set < 0)
            throw CommandError(Zentro::kErrHostUnsupported, std::string("--preset: ") +
                                                                codec->name + " has no preset '" +
                                                                preset + "'");
    }
    // x264 picks its macroblock-tree code by processor, and its AVX-512 version reads past the
    // end of each row of macroblocks unless the width is a multiple of 128 pixels: memory x264
    // never wrote changes the quantisers, so the file depends on what the heap held (which other
    // threads decide) and differs from run to run. Its canonical code is the same on every
    // processor, so the files are too; it costs no measurable time.
    if (av_opt_find(video_->priv_data, "x264-params", nullptr, 0, 0))
        FFCheck(av_opt_set(video_->priv_data, "x264-params", "cpu-independent=1", 0),
                "av_opt_set x264-params");
    const int opened = avcodec_open2(video_.get(), codec, nullptr);
    // Some encoders check their preset only here (libx264).
    if (opened < 0 && !settings.format.preset.empty())
        throw CommandError(Zentro::kErrHostUnsupported, std::string("--preset: ") + codec->name +
                                                            " does not open with preset '" +
                                                            settings.format.preset +
                                                            "': " + FFErrorText(opened));
    FFCheck(opened, (std::string("avcodec_open2 ") + codec->name).c_str());
    video_stream_ = avformat_new_stream(output_.get(), nullptr);
    if (!video_stream_)
        throw CommandError(Zentro::kErrHostFFmpeg, "avformat_new_stream: out of memory");
    video_stream_->time_base = video_->time_base;
    video_stream_->avg_frame_rate = video_->framerate;
    FFCheck(avcodec_parameters_from_context(video_stream_->codecpar, video_.get()),
            "avcodec_parameters_from_context");
}

void MediaEncoder::AddCopiedVideo(const EncoderSettings& settings)
{
    if (avformat_query_codec(output_->oformat, settings.copied_video->codec_id,
                             FF_COMPLIANCE_NORMAL) == 0)
        throw CommandError(Zentro::kErrHostUnsupported,
                           std::string("the ") + output_->oformat->name +
                               " container cannot hold " +
                               avcodec_get_name(settings.copied_video->codec_id) + " video");
    video_stream_ = avformat_new_stream(output_.get(), nullptr);
    if (!video_stream_)
        throw CommandError(Zentro::kErrHostFFmpeg, "avformat_new_stream: out of memory");
    FFCheck(avcodec_parameters_copy(video_stream_->codecpar, settings.copied_video),
            "avcodec_parameters_copy");
    // The parts' codec tag stays where this container knows it for the codec (a raw picture's
    // tag names its pixel format) or has no tags of its own; another container's tag goes.
    const uint32_t tag = settings.copied_video->codec_tag;
    const AVCodecTag* const* tags = output_->oformat->codec_tag;
    uint32_t own_tag = 0;
    if (tags && !(av_codec_get_id(tags, tag) == settings.copied_video->codec_id ||
                  !av_codec_get_tag2(tags, settings.copied_video->codec_id, &own_tag)))
        video_stream_->codecpar->codec_tag = 0;
    video_stream_->time_base = AVRational{settings.rate_den, settings.rate_num};
    video_stream_->avg_frame_rate = AVRational{settings.rate_num, settings.rate_den};
    copied_time_base_ = video_stream_->time_base;
}

void MediaEncoder::OpenAudio(const EncoderSettings& settings)
{
    const AVCodec* codec = FindEncoder(settings.format.audio_codec, AVMEDIA_TYPE_AUDIO, "--acodec");
    RequireContainerHolds(output_.get(), codec, "audio", "--acodec");
    audio_.reset(avcodec_alloc_context3(codec));
    if (!audio_)
        throw CommandError(Zentro::kErrHostFFmpeg, "avcodec_alloc_context3: out of memory");
    audio_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    audio_->sample_rate = ClosestRate(codec, settings.sample_rate);
    ChooseLayout(codec, settings.channels, &audio_->ch_layout);
    audio_->time_base = AVRational{1, audio_->sample_rate};
    if (settings.format.audio_bitrate > 0)
        audio_->bit_rate = settings.format.audio_bitrate;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (settings.joinable)
        audio_->flags |= AV_CODEC_FLAG_BITEXACT;
    FFCheck(avcodec_open2(audio_.get(), codec, nullptr),
            (std::string("avcodec_open2 ") + codec->name).c_str());
    if (audio_->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        audio_frame_size_ = audio_->frame_size;
    audio_stream_ = avformat_new_stream(output_.get(), nullptr);
    if (!audio_stream_)
        throw CommandError(Zentro::kErrHostFFmpeg, "avformat_new_stream: out of memory");
    audio_stream_->time_base = audio_->time_base;
    FFCheck(avcodec_parameters_from_context(audio_stream_->codecpar, audio_.get()),
            "avcodec_parameters_from_context");
}

AVSampleFormat MediaEncoder::AudioFormat() const
{
    return audio_ ? audio_->sample_fmt : AV_SAMPLE_FMT_NONE;
}

int MediaEncoder::AudioRate() const
{
    return audio_ ? audio_->sample_rate : 0;
}

int MediaEncoder::AudioChannels() const
{
    return audio_ ? audio_->ch_layout.nb_channels : 0;
}

int MediaEncoder::AudioFrameSize() const
{
    return audio_frame_size_;
}

void MediaEncoder::WriteVideo(AVFrame* frame, int64_t index)
{
    frame->pts = index;
    FFCheck(avcodec_send_frame(video_.get(), frame), "avcodec_send_frame (video)");
    Drain(video_.get(), video_stream_);
}

void MediaEncoder::WriteVideoPacket(AVPacket* packet)
{
    av_packet_rescale_ts(packet, copied_time_base_, video_stream_->time_base);
    packet->stream_index = video_stream_->index;
    FFCheck(av_interleaved_write_frame(output_.get(), packet), "av_interleaved_write_frame");
}

void MediaEncoder::WriteAudio(AVFrame* frame)
{
    // The timestamp is the count of samples sent before this frame, as the time base is 1/rate:
    // frames of 1024 get 0, 1024, 2048.
    frame->pts = audio_samples_;
    audio_samples_ += frame->nb_samples;
    FFCheck(avcodec_send_frame(audio_.get(), frame), "avcodec_send_frame (audio)");
    Drain(audio_.get(), audio_stream_);
}

void MediaEncoder::Drain(AVCodecContext* codec, AVStream* stream)
{
    while (true)
    {
        // EAGAIN means the encoder wants more input, EOF that a flush is complete. Reading until
        // one of them comes also keeps the next avcodec_send_frame from being refused because of
        // unread output.
        int result = avcodec_receive_packet(codec, packet_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        FFCheck(result, "avcodec_receive_packet");
        // The muxer may have changed the stream's time base while writing the header, so
        // timestamps are converted here: tick 25 of 1/25 becomes 12800 at 1/12800.
        av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        FFCheck(av_interleaved_write_frame(output_.get(), packet_.get()),
                "av_interleaved_write_frame");
    }
}

void MediaEncoder::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (video_)
    {
        FFCheck(avcodec_send_frame(video_.get(), nullptr), "avcodec_send_frame (video flush)");
        Drain(video_.get(), video_stream_);
    }
    if (audio_)
    {
        FFCheck(avcodec_send_frame(audio_.get(), nullptr), "avcodec_send_frame (audio flush)");
        Drain(audio_.get(), audio_stream_);
    }
    trailer_attempted_ = true;
    FFCheck(av_write_trailer(output_.get()), "av_write_trailer");
    // A write that failed on the way (a full disk) is only recorded in the I/O context.
    if (output_->pb && !(output_->oformat->flags & AVFMT_NOFILE))
    {
        avio_flush(output_->pb);
        FFCheck(output_->pb->error, "writing the output");
        if (!pipe_)
            FFCheck(avio_closep(&output_->pb), "closing the output");
    }
}

} // namespace Crix
