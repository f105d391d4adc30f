/*
 * Opens a media file, picks its best video and audio streams and pushes their packets through one
 * decoder each. The constructor does all the opening; Decode then reads packets in file order,
 * handing over frames as they come out, and finally drains the decoders. The input is not rewound,
 * so a reader is good for one full pass.
 */
#include "support/media_reader.h"

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace TestSupport
{

namespace
{

Zentro::CodecContextPtr OpenDecoder(const AVStream* stream, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    // The caller keeps its stream pointer but gets no decoder, and Decode then skips the packets
    // of that stream.
    if (!codec)
        return nullptr;
    Zentro::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        Zentro::RaiseHostError(Zentro::kErrNoMemory, "No enough memory");
    Zentro::FFCheck(avcodec_parameters_to_context(context.get(), stream->codecpar),
                    "avcodec_parameters_to_context");
    // Has to be set before avcodec_open2, which starts the decoder's threads.
    context->thread_count = threads;
    Zentro::FFCheck(avcodec_open2(context.get(), codec, nullptr), "avcodec_open2");
    return context;
}

} // namespace

MediaReader::MediaReader(const std::string& path, bool video_only, int decoder_threads)
{
    AVFormatContext* raw = nullptr;
    Zentro::FFCheck(avformat_open_input(&raw, path.c_str(), nullptr, nullptr),
                    "avformat_open_input");
    // Handed to its owner only after the check: when opening fails, libavformat has already freed
    // the context.
    input_.reset(raw);
    Zentro::FFCheck(avformat_find_stream_info(input_.get(), nullptr), "avformat_find_stream_info");
    const int video = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0)
    {
        video_stream_ = input_->streams[video];
        video_ = OpenDecoder(video_stream_, decoder_threads);
    }
    const int audio =
        video_only ? AVERROR_STREAM_NOT_FOUND
                   : av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0)
    {
        audio_stream_ = input_->streams[audio];
        audio_ = OpenDecoder(audio_stream_, decoder_threads);
    }
}

void MediaReader::Decode(const FrameSink& on_frame)
{
    Zentro::PacketPtr packet = Zentro::NewPacket();
    Zentro::AVFramePtr frame = Zentro::NewAVFrame();
    // Gives out what the decoder has ready; false once on_frame asked to stop.
    const auto receive = [&](AVCodecContext* codec, const AVStream& stream)
    {
        // One packet may yield no frame or several. Any negative result ends the loop, including
        // EAGAIN, which means that the decoder wants another packet.
        while (avcodec_receive_frame(codec, frame.get()) >= 0)
        {
            const bool more = on_frame(stream, *frame);
            // The same frame object is reused, so its buffers are released after each call; a sink
            // that keeps a picture needs its own reference.
            av_frame_unref(frame.get());
            if (!more)
                return false;
        }
        return true;
    };
    while (av_read_frame(input_.get(), packet.get()) >= 0)
    {
        const bool is_video = video_ && packet->stream_index == video_stream_->index;
        const bool is_audio = audio_ && packet->stream_index == audio_stream_->index;
        bool more = true;
        if (is_video || is_audio)
        {
            AVCodecContext* codec = is_video ? video_.get() : audio_.get();
            // The decoder was emptied after the previous packet, so it has room for this one.
            Zentro::FFCheck(avcodec_send_packet(codec, packet.get()), "avcodec_send_packet");
            more = receive(codec, is_video ? *video_stream_ : *audio_stream_);
        }
        // Released before the stop check, so that stopping early leaves no packet data held.
        av_packet_unref(packet.get());
        if (!more)
            return;
    }
    if (video_)
    {
        // A null packet starts draining: frames held back for reordering or by decoder threads
        // come out now. Video is drained first, and a stop there leaves the audio decoder
        // undrained.
        avcodec_send_packet(video_.get(), nullptr);
        if (!receive(video_.get(), *video_stream_))
            return;
    }
    if (audio_)
    {
        avcodec_send_packet(audio_.get(), nullptr);
        receive(audio_.get(), *audio_stream_);
    }
}

} // namespace TestSupport
