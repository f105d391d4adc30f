// Encoding and muxing of generated media.
#include "tests/media/media_writer.h"

#include <stdexcept>

// FFmpeg's headers do not declare C linkage themselves; without this block the linker would look
// for C++ names.
extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"

// libx265 3.5 (Debian 12) keeps copies of its parameters and per-frame filter buffers that
// x265_encoder_close never frees, whatever the settings: every HEVC clip written here leaks them.
// LeakSanitizer asks every program for its built-in suppressions, so any program that writes media
// with this writer (the generator, the tests, the install check) lets those be. Only allocations
// made inside libx265 are listed; a leak with a frame of this project's code still fails the run.
extern "C" const char* __lsan_default_suppressions()
{
    // The pattern matches as a substring of a module, source file or function name in the
    // allocation's stack, so a library name with a version after ".so" matches too.
    return "leak:libx265.so\n";
}

namespace TestMedia
{

namespace
{

// The caller owns the returned context. AddVideo and AddAudio put it into the track's
// CodecContextPtr at once, so a later throw frees it.
AVCodecContext* NewContext(const AVCodec* codec)
{
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        throw std::runtime_error("avcodec_alloc_context3: out of memory");
    return c;
}

// A new stream of the file; with an encoder, carrying the encoder's parameters.
AVStream* NewStream(AVFormatContext* context, const AVCodecContext* encoder)
{
    AVStream* stream = avformat_new_stream(context, nullptr);
    if (!stream)
        throw std::runtime_error("avformat_new_stream: out of memory");
    // The encoder must be open by now: avcodec_open2 fills in the extradata, frame size and
    // padding that the muxer reads from codecpar. The stream itself belongs to the format context.
    if (encoder)
        Zentro::FFCheck(avcodec_parameters_from_context(stream->codecpar, encoder),
                        "avcodec_parameters_from_context");
    return stream;
}

// An encoder's FFmpeg name and the pixel format it is opened with. The name points to a string
// literal, so it needs no owner.
struct EncoderChoice
{
    const char* name;
    AVPixelFormat format;
};

// AddVideo looks the encoder up by this name, and VideoFormat later reports this pixel format to
// whoever draws the frames, so a change here changes what callers must supply.
EncoderChoice ChoiceOf(VideoEncoder encoder)
{
    switch (encoder)
    {
    case VideoEncoder::kX264:
        return {"libx264", AV_PIX_FMT_YUV420P};
    case VideoEncoder::kX265Main10:
        return {"libx265", AV_PIX_FMT_YUV420P10LE};
    case VideoEncoder::kVpxVp9:
        return {"libvpx-vp9", AV_PIX_FMT_YUV420P};
    case VideoEncoder::kMpeg2:
        return {"mpeg2video", AV_PIX_FMT_YUV420P};
    case VideoEncoder::kProResKs:
        return {"prores_ks", AV_PIX_FMT_YUV422P10LE};
    case VideoEncoder::kMjpeg:
        return {"mjpeg", AV_PIX_FMT_YUVJ420P};
    }
    // Reached only by a value outside the enumeration; every enumerator returns above.
    return {"libx264", AV_PIX_FMT_YUV420P};
}

// What each encoder is told besides size, rate and key frame interval.
void SetUpVideoEncoder(AVCodecContext* c, const VideoTrackParams& p)
{
    // Runs after AddVideo has filled the common fields and before avcodec_open2, which reads the
    // private options; set after opening, they would come too late.
    const std::string gop = std::to_string(p.gop);
    switch (p.encoder)
    {
    case VideoEncoder::kX264:
    {
        c->keyint_min = p.gop;
        av_opt_set(c->priv_data, "preset", p.lossless ? "veryfast" : "superfast", 0);
        // A fixed GOP: no scene-cut key frames, so the long-GOP clip really has one key frame.
        std::string params = "scenecut=0:open-gop=0";
        // A pyramid uses one B-frame as reference for others, so it needs at least two in a row.
        if (p.b_frames >= 2)
            params += ":b-pyramid=normal";
        // Without the adaptive decision x264 uses the full run of b_frames instead of choosing
        // shorter runs by content.
        if (p.forced_b_frames)
            params += ":b-adapt=0";
        // Top field first, matching the AV_FIELD_TT that AddVideo sets.
        if (p.interlaced)
            params += ":tff=1";
        av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
        // In 8-bit x264 a quantiser of 0 is lossless. The High profile does not allow lossless
        // coding, so the profile is set only in the other branch.
        if (p.lossless)
        {
            av_opt_set(c->priv_data, "qp", "0", 0);
        }
        else
        {
            av_opt_set(c->priv_data, "crf", "23", 0);
            av_opt_set(c->priv_data, "profile", "high", 0);
        }
        break;
    }
    case VideoEncoder::kX265Main10:
    {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "crf", "26", 0);
        // Equal keyint and min-keyint fix the key frame distance. With a gop of 12 and 2 B-frames
        // this gives "keyint=12:min-keyint=12" and "bframes=2".
        const std::string params = "log-level=error:keyint=" + gop + ":min-keyint=" + gop +
                                   ":scenecut=0:open-gop=0:bframes=" + std::to_string(p.b_frames);
        av_opt_set(c->priv_data, "x265-params", params.c_str(), 0);
        break;
    }
    case VideoEncoder::kVpxVp9:
        c->keyint_min = p.gop;
        // With a bit rate of 0 libvpx treats the crf below as constant quality; a rate above 0
        // would act as a limit on it.
        c->bit_rate = 0;
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set(c->priv_data, "cpu-used", "8", 0);
        // No lookahead, so the encoder does not hold frames back.
        av_opt_set(c->priv_data, "lag-in-frames", "0", 0);
        av_opt_set(c->priv_data, "crf", "30", 0);
        break;
    case VideoEncoder::kMpeg2:
        // Eight bits per pixel for each second: 320 x 240 gives 614400 bits per second. The cast
        // makes the product 64 bits wide.
        c->bit_rate = static_cast<int64_t>(p.width) * p.height * 8;
        c->rc_max_rate = 0;
        if (p.interlaced)
            c->flags |= AV_CODEC_FLAG_INTERLACED_ME;
        break;
    case VideoEncoder::kProResKs:
        // ProRes has no B-frames, so the count copied from the parameters, 2 by default, is
        // cleared again. The same holds for MJPEG below.
        c->max_b_frames = 0;
        av_opt_set(c->priv_data, "profile", "standard", 0);
        break;
    case VideoEncoder::kMjpeg:
        c->max_b_frames = 0;
        // Fixed quantiser instead of a bit rate. global_quality is in lambda units, hence the
        // factor: this asks for a quantiser scale of 3.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
        c->color_range = AVCOL_RANGE_JPEG;
        break;
    }
}

const AVCodec* AudioEncoder(AVCodecID id)
{
    // FFmpeg's own Opus and MP3 encoders are missing or experimental: the libraries write them.
    if (id == AV_CODEC_ID_OPUS)
        return avcodec_find_encoder_by_name("libopus");
    if (id == AV_CODEC_ID_MP3)
        return avcodec_find_encoder_by_name("libmp3lame");
    return avcodec_find_encoder(id);
}

// The layout the chosen encoder is opened with and AudioFormat reports to callers. FFmpeg has no
// 24-bit sample format, so 24-bit PCM travels in 32-bit samples; AAC, AC-3 and MP3 take planar
// float.
AVSampleFormat AudioSampleFormat(AVCodecID id)
{
    switch (id)
    {
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_FLAC:
        return AV_SAMPLE_FMT_S16;
    case AV_CODEC_ID_PCM_S24LE:
        return AV_SAMPLE_FMT_S32;
    case AV_CODEC_ID_OPUS:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_FLTP;
    }
}

// AAC and Opus scale with the channels, so stereo AAC gets 192000. For PCM and FLAC the result is
// 0, as their size follows from the samples.
int64_t AudioBitRate(AVCodecID id, int channels)
{
    switch (id)
    {
    case AV_CODEC_ID_AAC:
        return 96000 * channels;
    case AV_CODEC_ID_OPUS:
        return 64000 * channels;
    case AV_CODEC_ID_AC3:
        return channels > 2 ? 448000 : 192000;
    case AV_CODEC_ID_MP3:
        return 192000;
    default:
        return 0;
    }
}

} // namespace

// Each Add method creates one stream and pushes one Track, which is why an index into tracks_ is
// also the container's stream index. The stream belongs to context_, the encoder to the Track.
struct CMediaWriter::Track
{
    AVStream* stream = nullptr;
    Zentro::CodecContextPtr encoder; // null for subtitle text
    int64_t pts_shift = 0;           // encoder delay moved out of the timestamps
};

// Only picks the muxer and allocates its context; the file is not opened until Begin.
CMediaWriter::CMediaWriter(const std::string& path, const char* format) : path_(path)
{
    Zentro::FFCheck(avformat_alloc_output_context2(&context_, nullptr, format, path.c_str()),
                    "avformat_alloc_output_context2");
}

// Finish closes the file and clears pb, so the close here serves a writer abandoned in between,
// for example by an exception. No trailer is written then.
CMediaWriter::~CMediaWriter()
{
    if (context_)
    {
        if (context_->pb)
            avio_closep(&context_->pb);
        avformat_free_context(context_);
    }
}

int CMediaWriter::AddVideo(const VideoTrackParams& p)
{
    const EncoderChoice choice = ChoiceOf(p.encoder);
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.name);
    if (!codec)
        throw std::runtime_error(std::string("the ") + choice.name + " encoder is not available");
    auto track = std::make_unique<Track>();
    track->encoder.reset(NewContext(codec));
    AVCodecContext* c = track->encoder.get();
    c->width = p.width;
    c->height = p.height;
    c->pix_fmt = choice.format;
    c->time_base = p.time_base;
    c->framerate = p.frame_rate;
    c->gop_size = p.gop;
    c->max_b_frames = p.b_frames;
    c->sample_aspect_ratio = p.sample_aspect;
    if (p.interlaced)
    {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
        c->field_order = AV_FIELD_TT;
    }
    // Containers such as MP4 and Matroska keep the codec headers in the file header, not in the
    // packets. The encoder must know this before it is opened.
    if (context_->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    SetUpVideoEncoder(c, p);
    Zentro::FFCheck(avcodec_open2(c, codec, nullptr),
                    (std::string("avcodec_open2(") + choice.name + ")").c_str());

    track->stream = NewStream(context_, c);
    // Only a wish: avformat_write_header may choose another time base, so Encode reads it from the
    // stream for every packet.
    track->stream->time_base = c->time_base;
    track->stream->avg_frame_rate = p.frame_rate;
    track->stream->sample_aspect_ratio = c->sample_aspect_ratio;
    if (p.rotation != 0)
    {
        // The stream owns this memory, nine integers for a 3 x 3 matrix. It has to be attached
        // before Begin writes the header.
        uint8_t* matrix =
            av_stream_new_side_data(track->stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        if (!matrix)
            throw std::runtime_error("av_stream_new_side_data: out of memory");
        // av_display_rotation_set takes the angle clockwise, av_display_rotation_get gives it
        // counter-clockwise, as p.rotation is.
        av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), -p.rotation);
    }
    // Converts the start to encoder ticks, rounded to the nearest: 1000 ms at 1/25 is 25 ticks,
    // and 50 ms becomes 1.
    track->pts_shift = av_rescale_q(p.start_ms, AVRational{1, 1000}, c->time_base);
    tracks_.push_back(std::move(track));
    return static_cast<int>(tracks_.size() - 1);
}

int CMediaWriter::AddAudio(const AudioTrackParams& p)
{
    const AVCodec* codec = AudioEncoder(p.codec);
    if (!codec)
        throw std::runtime_error("no audio encoder for the generated track");
    auto track = std::make_unique<Track>();
    track->encoder.reset(NewContext(codec));
    AVCodecContext* c = track->encoder.get();
    c->sample_rate = p.sample_rate;
    av_channel_layout_default(&c->ch_layout, p.channels);
    c->sample_fmt = AudioSampleFormat(p.codec);
    // One tick is one sample, so a frame's pts is the number of samples before it.
    c->time_base = AVRational{1, p.sample_rate};
    c->bit_rate = AudioBitRate(p.codec, p.channels);
    if (p.codec == AV_CODEC_ID_PCM_S24LE)
        c->bits_per_raw_sample = 24;
    if (context_->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (p.codec == AV_CODEC_ID_AAC && !p.noise_substitution)
        av_opt_set_int(c->priv_data, "aac_pns", 0, 0);
    Zentro::FFCheck(avcodec_open2(c, codec, nullptr), "avcodec_open2(audio)");

    track->stream = NewStream(context_, c);
    // The encoder's priming samples get timestamps from start_ms like every other stream, so
    // that all streams of every container start together (otherwise muxers shift the other
    // streams); with native timing the muxer sees what the encoder gives.
    track->pts_shift = av_rescale_q(p.start_ms, AVRational{1, 1000}, c->time_base);
    // With 1024 priming samples the encoder's first pts is -1024. For start_ms 1000 at 48000 Hz
    // the shift is 48000 + 1024, so the first packet lands on 48000, exactly one second. The
    // padding is cleared after NewStream has copied it, so the muxer does not trim it as well.
    if (!p.native_timing)
    {
        track->pts_shift += c->initial_padding;
        track->stream->codecpar->initial_padding = 0;
    }
    track->stream->time_base = c->time_base;
    tracks_.push_back(std::move(track));
    return static_cast<int>(tracks_.size() - 1);
}

// The encoder stays null: WriteText builds the packets itself, and Finish passes over this track.
int CMediaWriter::AddSubtitle()
{
    auto track = std::make_unique<Track>();
    track->stream = NewStream(context_, nullptr);
    track->stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    track->stream->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
    track->stream->time_base = AVRational{1, 1000};
    tracks_.push_back(std::move(track));
    return static_cast<int>(tracks_.size() - 1);
}

// The numbers in tracks are those returned by the Add methods, so the tracks must be added first.
// context_ owns the program.
void CMediaWriter::AddProgram(int id, const std::vector<int>& tracks)
{
    AVProgram* program = av_new_program(context_, id);
    if (!program)
        throw std::runtime_error("av_new_program: out of memory");
    for (int t : tracks)
        av_program_add_stream_index(context_, id, static_cast<unsigned>(t));
}

void CMediaWriter::SetMetadata(const std::string& key, const std::string& value)
{
    Zentro::FFCheck(av_dict_set(&context_->metadata, key.c_str(), value.c_str(), 0), "av_dict_set");
}

// Call once, after all tracks, programs and tags are set: the header fixes the streams, and
// WriteVideo, WriteAudio and WriteText need it written.
void CMediaWriter::Begin()
{
    Zentro::FFCheck(avio_open(&context_->pb, path_.c_str(), AVIO_FLAG_WRITE), "avio_open");
    Zentro::FFCheck(avformat_write_header(context_, nullptr), "avformat_write_header");
}

// Sends one frame and writes every packet that is ready, which may be none while the encoder is
// still collecting input. A null frame drains the encoder; after that it takes no more frames.
void CMediaWriter::Encode(Track& track, AVFrame* frame)
{
    Zentro::PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::runtime_error("av_packet_alloc: out of memory");
    AVCodecContext* c = track.encoder.get();
    Zentro::FFCheck(avcodec_send_frame(c, frame), "avcodec_send_frame");
    for (;;)
    {
        const int ret = avcodec_receive_packet(c, packet.get());
        // EAGAIN means the encoder wants another frame, EOF that it is drained. Both are normal
        // ends, so they must not reach FFCheck.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        Zentro::FFCheck(ret, "avcodec_receive_packet");
        // The shift is in encoder ticks and must be added before the rescaling. For example pts 10
        // at 1/25 with a shift of 25 is 35, or 1400 in a millisecond time base.
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += track.pts_shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += track.pts_shift;
        av_packet_rescale_ts(packet.get(), c->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        // Takes over the packet's data and leaves the packet blank, so the loop can reuse it. The
        // muxer holds packets back to order them by dts across the streams.
        Zentro::FFCheck(av_interleaved_write_frame(context_, packet.get()),
                        "av_interleaved_write_frame");
    }
}

// The track must come from AddVideo, as a subtitle track has no encoder. An index out of range,
// negative ones included, throws std::out_of_range.
void CMediaWriter::WriteVideo(int track, AVFrame* frame)
{
    Encode(*tracks_.at(static_cast<size_t>(track)), frame);
}

// Each frame holds AudioFrameSize samples; only the last may be shorter, and only if
// AudioTakesShortFrames says so.
void CMediaWriter::WriteAudio(int track, AVFrame* frame)
{
    Encode(*tracks_.at(static_cast<size_t>(track)), frame);
}

// The text goes to the muxer unencoded, with its times in the packet and not in the text: 1000 to
// 2500 gives pts 1000 and duration 1500. No shift is added.
void CMediaWriter::WriteText(int track, int start_ms, int end_ms, const std::string& text)
{
    Track& t = *tracks_.at(static_cast<size_t>(track));
    Zentro::PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::runtime_error("av_packet_alloc: out of memory");
    Zentro::FFCheck(av_new_packet(packet.get(), static_cast<int>(text.size())), "av_new_packet");
    memcpy(packet->data, text.data(), text.size());
    packet->pts = packet->dts = start_ms;
    packet->duration = end_ms - start_ms;
    // Each text can be shown without any earlier packet, so each one is a key packet.
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->stream_index = t.stream->index;
    av_packet_rescale_ts(packet.get(), AVRational{1, 1000}, t.stream->time_base);
    Zentro::FFCheck(av_interleaved_write_frame(context_, packet.get()),
                    "av_interleaved_write_frame");
}

// The encoders are drained first because their last packets must be in the muxer before the
// trailer, which also writes out what is still waiting for interleaving.
void CMediaWriter::Finish()
{
    for (auto& track : tracks_)
        if (track->encoder)
            Encode(*track, nullptr);
    Zentro::FFCheck(av_write_trailer(context_), "av_write_trailer");
    // Closing flushes the buffered bytes, so a late write error shows up here. It also clears pb,
    // which keeps the destructor from closing the file again.
    Zentro::FFCheck(avio_closep(&context_->pb), "avio_closep");
}

AVPixelFormat CMediaWriter::VideoFormat(int track) const
{
    return tracks_.at(static_cast<size_t>(track))->encoder->pix_fmt;
}

// A frame size of 0 means that the encoder takes any number of samples. Otherwise one of the two
// capabilities must allow a short last frame.
bool CMediaWriter::AudioTakesShortFrames(int track) const
{
    const AVCodecContext* c = tracks_.at(static_cast<size_t>(track))->encoder.get();
    return c->frame_size == 0 || (c->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                            AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
}

AVSampleFormat CMediaWriter::AudioFormat(int track) const
{
    return tracks_.at(static_cast<size_t>(track))->encoder->sample_fmt;
}

// For PCM this gives 960 samples at 48000 Hz and 882 at 44100 Hz.
int CMediaWriter::AudioFrameSize(int track) const
{
    const AVCodecContext* c = tracks_.at(static_cast<size_t>(track))->encoder.get();
    // Codecs without a frame size (PCM) get 20 ms frames: whole milliseconds, so that
    // containers with millisecond timestamps (Matroska) keep every sample position exact.
    return c->frame_size > 0 ? c->frame_size : c->sample_rate / 50;
}

} // namespace TestMedia
