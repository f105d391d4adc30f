// The FFmpeg sides of the render benchmark.
#include "bench/render_sides.h"

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

// Produces the FFmpeg figures by two routes that share one decode loop. Input opens a file with a
// video and an audio decoder, and its Decode passes every frame to a callback whose answer says
// whether that kind is still wanted. FilterRender feeds those frames into one filter graph,
// empties the graph's sinks after each frame, then encodes and muxes the result. BareDecode keeps
// an Input per path, seeks it for each cut and only counts what falls inside.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/filter_library.h"
#include "host/zentro/host_error.h"

namespace RenderBench
{
namespace
{

using Zentro::FFCheck;

using FramePtr = Zentro::AVFramePtr;
using PacketPtr = Zentro::PacketPtr;
using CodecPtr = Zentro::CodecContextPtr;

// Measures from the stream's start, so the result compares directly with a cut's start_ms and
// end_ms. With a 1/90000 time base, a start_time of 3000 and a timestamp of 93000, the difference
// is 90000 ticks, which gives 1000 ms.
int64_t FrameMs(const AVFrame* frame, const AVStream* stream)
{
    // libavcodec's own estimate comes first because pts can be missing on a frame.
    const int64_t ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return av_rescale_q(ts - origin, stream->time_base, AVRational{1, 1000});
}

// The packet's presentation time in ms from the stream's start (its decoding time without one).
int64_t PacketMs(const AVPacket* packet, const AVStream* stream)
{
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // A packet with neither time stamp counts as 0 ms, so Decode treats it as lying before any
    // positive skip_before_ms.
    return ts == AV_NOPTS_VALUE ? 0
                                : av_rescale_q(ts - origin, stream->time_base, AVRational{1, 1000});
}

// One opened file with threaded decoders for its first video and audio stream.
struct Input
{
    Zentro::InputPtr format;
    // Index 0 means video and 1 means audio throughout: in the decoders, in the kind handed to
    // deliver, and in the graph's sources, sinks and encoders.
    int stream[2] = {-1, -1}; // video, audio
    CodecPtr decoder[2];

    Input(const std::string& path, int threads)
    {
        // avformat_open_input allocates the context when given null and frees it itself on
        // failure, so format takes ownership only after the call has succeeded.
        AVFormatContext* raw = nullptr;
        FFCheck(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "avformat_open_input");
        format.reset(raw);
        // Reads some packets to fill in stream parameters that the container's header may not
        // hold; the choice of streams and the decoders' setup depend on them.
        FFCheck(avformat_find_stream_info(raw, nullptr), "avformat_find_stream_info");
        const AVMediaType types[2] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
        for (int k = 0; k < 2; ++k)
        {
            const AVCodec* codec = nullptr;
            // The result is a stream index or a negative error code, so it passes through FFCheck
            // before it indexes streams. A file needs both a video and an audio stream. The same
            // call picks the decoder.
            stream[k] = av_find_best_stream(raw, types[k], -1, -1, &codec, 0);
            FFCheck(stream[k], "av_find_best_stream");
            decoder[k].reset(avcodec_alloc_context3(codec));
            FFCheck(
                avcodec_parameters_to_context(decoder[k].get(), raw->streams[stream[k]]->codecpar),
                "avcodec_parameters_to_context");
            // Tells the decoder which unit the packets' time stamps are in; copying the codec
            // parameters does not set it.
            decoder[k]->pkt_timebase = raw->streams[stream[k]]->time_base;
            // The count crix's decoders get, so that both sides decode on as many threads.
            decoder[k]->thread_count = threads;
            // Frame threading makes a decoder hold pictures back while its threads work, which is
            // one reason Decode has to drain it at the end of the file.
            decoder[k]->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            FFCheck(avcodec_open2(decoder[k].get(), codec, nullptr), "avcodec_open2");
        }
    }

    // k is the kind (0 or 1), not the index of the stream in the file. The stream belongs to
    // format.
    AVStream* Stream(int k) const { return format->streams[stream[k]]; }

    // Decodes packets until `deliver` has said for both kinds that it wants no more (or the
    // file ends): deliver(kind, frame) returns false once frames of that kind are past the cut.
    // Video pictures before skip_before_ms that no other picture references are left out.
    template <typename Deliver> void Decode(Deliver&& deliver, int64_t skip_before_ms = -1)
    {
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        bool wants[2] = {true, true};
        // One packet may yield no frame or several, so this receives until the decoder returns a
        // negative code, which includes the ordinary "needs more input" and "end of stream".
        auto drain = [&](int k)
        {
            while (avcodec_receive_frame(decoder[k].get(), frame.get()) >= 0)
            {
                // Once a kind is past its cut, frames still in the decoder are received but no
                // longer delivered.
                if (wants[k])
                    wants[k] = deliver(k, frame.get());
                // The one frame is reused, so deliver only borrows it: a callback that wants to
                // keep the data must take its own reference.
                av_frame_unref(frame.get());
            }
        };
        // Packets of the two kinds are interleaved, so reading continues until both are done;
        // packets of a finished kind are read and dropped.
        while ((wants[0] || wants[1]) && av_read_frame(format.get(), packet.get()) >= 0)
        {
            // Set anew for each video packet before it is sent. With skip_before_ms at 5000, a
            // packet at 4960 ms is decoded only if other pictures may need it, and one at 5000 ms
            // is decoded normally. The negative default leaves the decoder's setting alone.
            if (skip_before_ms >= 0 && packet->stream_index == stream[0])
                decoder[0]->skip_frame = PacketMs(packet.get(), Stream(0)) < skip_before_ms
                                             ? AVDISCARD_NONREF
                                             : AVDISCARD_DEFAULT;
            for (int k = 0; k < 2; ++k)
                if (packet->stream_index == stream[k] && wants[k])
                {
                    avcodec_send_packet(decoder[k].get(), packet.get());
                    drain(k);
                }
            av_packet_unref(packet.get());
        }
        for (int k = 0; k < 2; ++k)
            if (wants[k])
            {
                // Reached when the file ended before the cut did. The null packet makes the
                // decoder give up its held frames; afterwards it takes no more packets until
                // avcodec_flush_buffers is called.
                avcodec_send_packet(decoder[k].get(), nullptr);
                drain(k);
            }
    }
};

} // namespace

// The order of the stages matters: the graph's sources are described from the opened decoders, and
// the video encoder's time base comes from the configured graph.
long FilterRender(const std::vector<Cut>& cuts, const OutputFormat& format, int threads, bool seek,
                  const std::string& output_path)
{
    // As the command opens them: every input before the graph runs.
    std::vector<std::unique_ptr<Input>> inputs;
    for (const Cut& cut : cuts)
    {
        // Each cut gets its own Input, even when two cuts name the same path, because input i
        // feeds the graph's sources numbered i.
        inputs.push_back(std::make_unique<Input>(cut.path, threads));
        // Stream -1 means the target is in microseconds. The cast comes before the multiplication
        // because 3600000 ms * 1000 does not fit in 32 bits.
        if (seek)
            FFCheck(av_seek_frame(inputs.back()->format.get(), -1,
                                  static_cast<int64_t>(cut.start_ms) * 1000, AVSEEK_FLAG_BACKWARD),
                    "av_seek_frame");
    }

    // Through the host's loader, as crix loads it: the bare decode does not map libavfilter.
    const Zentro::FilterLibrary& lavfi = Zentro::Filters();
    Zentro::FilterGraphPtr graph(lavfi.avfilter_graph_alloc());
    // Indexed by kind, then by cut. The graph owns the filter contexts, so these pointers last
    // only as long as it does.
    std::vector<AVFilterContext*> sources[2];
    std::string chains;
    std::string concat;
    for (size_t i = 0; i < cuts.size(); ++i)
    {
        const Input& in = *inputs[i];
        const AVCodecContext* v = in.decoder[0].get();
        const AVCodecContext* a = in.decoder[1].get();
        const AVRational vtb = in.Stream(0)->time_base;
        char args[512];
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", v->width,
                      v->height, v->pix_fmt, vtb.num, vtb.den);
        AVFilterContext* vsrc = nullptr;
        FFCheck(lavfi.avfilter_graph_create_filter(&vsrc, lavfi.avfilter_get_by_name("buffer"),
                                                   ("v" + std::to_string(i)).c_str(), args, nullptr,
                                                   graph.get()),
                "buffer");
        char layout[64] = {};
        av_channel_layout_describe(&a->ch_layout, layout, sizeof layout);
        // The decoders' frames carry the streams' own time stamps.
        const AVRational atb = in.Stream(1)->time_base;
        std::snprintf(args, sizeof args,
                      "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", atb.num,
                      atb.den, a->sample_rate, av_get_sample_fmt_name(a->sample_fmt), layout);
        AVFilterContext* asrc = nullptr;
        FFCheck(lavfi.avfilter_graph_create_filter(&asrc, lavfi.avfilter_get_by_name("abuffer"),
                                                   ("a" + std::to_string(i)).c_str(), args, nullptr,
                                                   graph.get()),
                "abuffer");
        sources[0].push_back(vsrc);
        sources[1].push_back(asrc);
        const std::string n = std::to_string(i);
        // Dividing by 1000.0 keeps the fraction: 1500 ms becomes "1.500000" seconds.
        const std::string start = std::to_string(cuts[i].start_ms / 1000.0);
        const std::string end = std::to_string(cuts[i].end_ms / 1000.0);
        // Time stamps restart at zero in each segment because concat shifts them by the length of
        // what came before. Size, pixel aspect, rate and pixel format are made equal because
        // concat needs matching segments.
        chains += "[in_v" + n + "]trim=start=" + start + ":end=" + end +
                  ",setpts=PTS-STARTPTS,scale=" + std::to_string(format.width) + ":" +
                  std::to_string(format.height) + ",setsar=1,fps=" + std::to_string(format.rate) +
                  ",format=yuv420p[v" + n + "];";
        chains += "[in_a" + n + "]atrim=start=" + start + ":end=" + end +
                  ",asetpts=PTS-STARTPTS,aresample=" + std::to_string(format.sample_rate) +
                  ",aformat=sample_fmts=s16:channel_layouts=stereo[a" + n + "];";
        // concat takes its inputs segment by segment, video before audio: two cuts give
        // "[v0][a0][v1][a1]".
        concat += "[v" + n + "][a" + n + "]";
    }
    const std::string description =
        chains + concat + "concat=n=" + std::to_string(cuts.size()) + ":v=1:a=1[out_v][out_a]";
    AVFilterContext* sinks[2] = {};
    FFCheck(lavfi.avfilter_graph_create_filter(&sinks[0], lavfi.avfilter_get_by_name("buffersink"),
                                               "out_v", nullptr, nullptr, graph.get()),
            "buffersink");
    FFCheck(lavfi.avfilter_graph_create_filter(&sinks[1], lavfi.avfilter_get_by_name("abuffersink"),
                                               "out_a", nullptr, nullptr, graph.get()),
            "abuffersink");
    AVFilterInOut* open_inputs = nullptr;
    AVFilterInOut* open_outputs = nullptr;
    // The in_ and out_ labels have no partner inside the description, so their pads come back in
    // these two lists to be linked by hand.
    FFCheck(
        lavfi.avfilter_graph_parse2(graph.get(), description.c_str(), &open_inputs, &open_outputs),
        "avfilter_graph_parse2");
    Zentro::FilterInOutPtr free_inputs(open_inputs), free_outputs(open_outputs);
    for (AVFilterInOut* pad = open_inputs; pad; pad = pad->next)
    {
        const std::string name = pad->name;
        const int kind = name.compare(0, 4, "in_v") == 0 ? 0 : 1;
        // The digits after the four-letter prefix are the cut's index: "in_a12" gives kind 1 and
        // index 12.
        const size_t index = std::stoul(name.substr(4));
        FFCheck(lavfi.avfilter_link(sources[kind][index], 0, pad->filter_ctx, pad->pad_idx),
                "link in");
    }
    for (AVFilterInOut* pad = open_outputs; pad; pad = pad->next)
        FFCheck(lavfi.avfilter_link(pad->filter_ctx, pad->pad_idx,
                                    sinks[std::string(pad->name) == "out_v" ? 0 : 1], 0),
                "link out");
    // Must follow all the linking: this step settles formats and time bases, and the sinks' time
    // bases are read below.
    FFCheck(lavfi.avfilter_graph_config(graph.get(), nullptr), "avfilter_graph_config");

    // The same output as crix writes: rawvideo and pcm_s16le in Matroska.
    AVFormatContext* raw_output = nullptr;
    // The container is named outright because a URL such as "pipe:1" has no extension to guess it
    // from.
    FFCheck(avformat_alloc_output_context2(&raw_output, nullptr, "matroska", output_path.c_str()),
            "avformat_alloc_output_context2");
    Zentro::OutputPtr output(raw_output);
    CodecPtr encoder[2];
    AVStream* streams[2] = {};
    const AVCodecID codecs[2] = {AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_S16LE};
    for (int k = 0; k < 2; ++k)
    {
        const AVCodec* codec = avcodec_find_encoder(codecs[k]);
        encoder[k].reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = encoder[k].get();
        if (k == 0)
        {
            c->width = format.width;
            c->height = format.height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            // Video frames keep the sink's time base and reach the encoder unchanged; audio is
            // counted in samples instead, so pull converts its time stamps.
            c->time_base = lavfi.av_buffersink_get_time_base(sinks[0]);
            c->framerate = AVRational{format.rate, 1};
        }
        else
        {
            c->sample_rate = format.sample_rate;
            c->sample_fmt = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&c->ch_layout, format.channels);
            c->time_base = AVRational{1, format.sample_rate};
        }
        FFCheck(avcodec_open2(c, codec, nullptr), "avcodec_open2 (encoder)");
        streams[k] = avformat_new_stream(raw_output, nullptr);
        FFCheck(avcodec_parameters_from_context(streams[k]->codecpar, c),
                "avcodec_parameters_from_context");
        // Only a request: avformat_write_header may choose another time base, which is why encode
        // rescales each packet.
        streams[k]->time_base = c->time_base;
    }
    FFCheck(avio_open(&raw_output->pb, output_path.c_str(), AVIO_FLAG_WRITE), "avio_open");
    FFCheck(avformat_write_header(raw_output, nullptr), "avformat_write_header");

    PacketPtr packet(av_packet_alloc());
    FramePtr filtered(av_frame_alloc());
    long frames = 0;
    // A null frame flushes the encoder. The writer takes over each packet's reference and leaves
    // the packet blank, so one packet serves for all.
    auto encode = [&](int k, AVFrame* frame)
    {
        FFCheck(avcodec_send_frame(encoder[k].get(), frame), "avcodec_send_frame");
        while (avcodec_receive_packet(encoder[k].get(), packet.get()) >= 0)
        {
            av_packet_rescale_ts(packet.get(), encoder[k]->time_base, streams[k]->time_base);
            packet->stream_index = streams[k]->index;
            FFCheck(av_interleaved_write_frame(raw_output, packet.get()), "write");
        }
    };
    auto pull = [&]
    {
        for (int k = 0; k < 2; ++k)
            while (lavfi.av_buffersink_get_frame(sinks[k], filtered.get()) >= 0)
            {
                // For example, 20000 in a 1/1000000 time base becomes 960 at 48000 samples a
                // second.
                if (k == 1)
                    filtered->pts =
                        av_rescale_q(filtered->pts, lavfi.av_buffersink_get_time_base(sinks[1]),
                                     encoder[1]->time_base);
                frames += k == 0;
                encode(k, filtered.get());
                av_frame_unref(filtered.get());
            }
    };
    // The inputs in order, as concat takes them; each decoded from its start (or from the key
    // frame before its cut) like the command's inputs, and left when both its kinds are past
    // the cut.
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        Input& in = *inputs[i];
        // No skip_before_ms is passed, so every picture is decoded and the trim filters drop those
        // before the cut.
        in.Decode(
            [&](int k, AVFrame* frame)
            {
                const int64_t ms = FrameMs(frame, in.Stream(k));
                // KEEP_REF makes the graph take its own reference, leaving the frame for Decode to
                // release.
                FFCheck(lavfi.av_buffersrc_add_frame_flags(sources[k][i], frame,
                                                           AV_BUFFERSRC_FLAG_KEEP_REF),
                        "av_buffersrc_add_frame");
                pull();
                // The frame that reaches the end is still pushed, and trim discards it. With
                // end_ms at 4000, a picture at 3960 ms asks for more and one at 4000 ms stops its
                // kind.
                return ms < cuts[i].end_ms;
            });
        // The null frame ends both sources of this segment; without it concat would keep waiting
        // instead of moving on to the next.
        for (int k = 0; k < 2; ++k)
            FFCheck(lavfi.av_buffersrc_add_frame_flags(sources[k][i], nullptr, 0),
                    "av_buffersrc_add_frame (end)");
        pull();
    }
    // Flushing has to come before the trailer, so that packets still held by the encoders get into
    // the file.
    for (int k = 0; k < 2; ++k)
        encode(k, nullptr);
    FFCheck(av_write_trailer(raw_output), "av_write_trailer");
    return frames;
}

Decoded BareDecode(const std::vector<Cut>& cuts, int threads)
{
    Decoded decoded;
    std::map<std::string, std::unique_ptr<Input>> inputs; // one per file, kept from cut to cut
    for (const Cut& cut : cuts)
    {
        // A path seen for the first time inserts a null pointer, which is then filled through the
        // reference; later cuts of that path reuse the open file and decoders.
        std::unique_ptr<Input>& input = inputs[cut.path];
        if (!input)
            input = std::make_unique<Input>(cut.path, threads);
        FFCheck(av_seek_frame(input->format.get(), -1, static_cast<int64_t>(cut.start_ms) * 1000,
                              AVSEEK_FLAG_BACKWARD),
                "av_seek_frame");
        // After a seek the decoders still hold frames from the old position, or are at end of
        // stream if the last cut ran to the file's end; flushing clears both.
        for (int k = 0; k < 2; ++k)
            avcodec_flush_buffers(input->decoder[k].get());
        input->Decode(
            [&](int k, AVFrame* frame)
            {
                const int64_t ms = FrameMs(frame, input->Stream(k));
                // The end is exclusive, so cuts 0-1000 and 1000-2000 count a picture at 1000 ms
                // once. An audio frame counts whole by its start: one of 1024 samples starting at
                // 990 ms adds all 1024 to the first cut.
                if (ms >= cut.start_ms && ms < cut.end_ms)
                {
                    if (k == 0)
                        ++decoded.pictures;
                    else
                        decoded.samples += frame->nb_samples;
                }
                return ms < cut.end_ms;
            },
            cut.start_ms);
    }
    return decoded;
}

} // namespace RenderBench
