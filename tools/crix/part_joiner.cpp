/*
 * Joins the parts of a segmented render into one output: video packets are copied with new times,
 * while sound is decoded and encoded again. The work takes two passes over the files. First
 * OpenPart reads each part's metadata, codec parameters and picture order, and CheckParts sorts
 * the parts and refuses a set that does not fit together, all before the output file is created.
 * Then JoinParts opens each part again in segment order and feeds its packets to one MediaEncoder,
 * with one AudioConverter carrying left-over samples across the joins. The output is committed
 * last, after every part has passed its slot and sample checks.
 */
#include "tools/crix/part_joiner.h"

#include <algorithm>
#include <map>
#include <memory>

#include "host/zentro/media_input.h"
#include "tools/crix/audio_converter.h"
#include "tools/crix/av_check.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/media_encoder.h"
#include "tools/crix/output_format.h"
#include "tools/crix/render_range.h"
#include "tools/crix/segment_part.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavformat/avformat.h>
}

namespace Crix
{

namespace
{

struct CodecParametersFree
{
    // FFmpeg's function takes the address of the pointer and clears it; here that is the by-value
    // parameter, which is gone afterwards anyway.
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFree>;

// A part as its header tells it; the file is opened again to be read (so that a join of many
// parts keeps one open at a time).
struct OpenedPart
{
    std::string path;
    PartInfo info;
    int video = -1; // stream indices, -1: none
    int audio = -1;
    // Copies of their own, because the input they come from is closed when OpenPart returns. Null
    // means that the part has no such stream, and later code tests for streams this way.
    CodecParametersPtr video_parameters;
    CodecParametersPtr audio_parameters;
    int64_t pictures = 0; // video packets
    int64_t delay = 0;    // how many pictures the decoding order runs ahead of the showing order

    const AVCodecParameters* Video() const { return video_parameters.get(); }
    const AVCodecParameters* Audio() const { return audio_parameters.get(); }
};

[[noreturn]] void Refuse(const std::string& message)
{
    throw CommandError(Zentro::kErrBadFile, message);
}

AvInputPtr OpenInput(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    const int opened = Zentro::OpenMediaInput(&raw, path, Zentro::MediaInputRules());
    if (opened < 0)
        throw CommandError(Zentro::kErrHostOpenFailed,
                           "cannot open " + path + ": " + FFErrorText(opened));
    // Ownership is taken before the next check, so that the input is released if reading the
    // stream information fails. Packets that avformat_find_stream_info reads ahead are still
    // delivered by av_read_frame.
    AvInputPtr input(raw);
    FFCheck(avformat_find_stream_info(input.get(), nullptr),
            ("avformat_find_stream_info " + path).c_str());
    return input;
}

CodecParametersPtr CopyParameters(const AVFormatContext* input, int stream)
{
    if (stream < 0)
        return nullptr;
    CodecParametersPtr copy(avcodec_parameters_alloc());
    if (!copy)
        throw CommandError(Zentro::kErrNoMemory, "avcodec_parameters_alloc: out of memory");
    FFCheck(avcodec_parameters_copy(copy.get(), input->streams[stream]->codecpar),
            "avcodec_parameters_copy");
    return copy;
}

// The slot of a video packet's time in a part.
int64_t SlotOf(int64_t time, const AVStream* stream, const PartInfo& info)
{
    // One slot lasts rate_den/rate_num seconds. At 25/1 a time of 120 ms is slot 3. Rounding to
    // the nearest is needed where a container stores whole milliseconds: at 30000/1001 the second
    // picture is stored as 33 ms, which is 0.989 slots and has to become 1.
    const AVRational grid{static_cast<int>(info.rate_den), static_cast<int>(info.rate_num)};
    return av_rescale_q_rnd(time, stream->time_base, grid,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// Counts the part's pictures and how far decoding runs ahead of showing (the decoding times
// the join gives, which Matroska does not store), and refuses a part whose pictures are not
// one for each slot of its segment, in slot order once shown.
void ReadPictureOrder(AVFormatContext* input, OpenedPart* part)
{
    const AVStream* stream = input->streams[part->video];
    const int64_t slots = part->info.end_slot - part->info.first_slot;
    // Checked before SlotOf uses the rate as a divisor and before the slot count sets the size of
    // the vector.
    if (part->info.rate_num == 0 || slots <= 0 || slots > INT32_MAX)
        Refuse(part->path + " holds video but its metadata names no frame slots for it");
    std::vector<bool> shown(static_cast<size_t>(slots), false);
    AvPacketPtr packet = NewPacket();
    while (av_read_frame(input, packet.get()) >= 0)
    {
        if (packet->stream_index == part->video)
        {
            // A packet without a time becomes slot -1 and is refused by the range test below.
            const int64_t slot =
                packet->pts == AV_NOPTS_VALUE ? -1 : SlotOf(packet->pts, stream, part->info);
            // With slots in range and none shown twice, the count after the loop proves that each
            // slot has exactly one picture.
            if (slot < 0 || slot >= slots || shown[static_cast<size_t>(slot)])
                Refuse(part->path + " (" + part->info.Name() + ") shows a picture at slot " +
                       std::to_string(slot) + " of its " + std::to_string(slots) +
                       ": not one picture for each slot of its segment");
            shown[static_cast<size_t>(slot)] = true;
            // Packets arrive in decoding order. If they show slots 0, 4, 2, 1, 3, the differences
            // are 0, -3, 0, 2, 1, so the delay is 2: decoding times must start two slots early for
            // no picture to be shown before it is decoded.
            part->delay = std::max(part->delay, part->pictures - slot);
            ++part->pictures;
        }
        av_packet_unref(packet.get());
    }
    // A read error ends the loop just as the end of the file does; pictures lost that way are
    // noticed here.
    if (part->pictures != slots)
        Refuse(part->path + " (" + part->info.Name() + ") holds " + std::to_string(part->pictures) +
               " pictures, its segment " + std::to_string(slots) + " slots");
}

OpenedPart OpenPart(const std::string& path)
{
    OpenedPart part;
    part.path = path;
    AvInputPtr input = OpenInput(path);
    std::vector<std::pair<std::string, std::string>> metadata;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(input->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        metadata.emplace_back(entry->key, entry->value);
    if (!ReadPartInfo(metadata, &part.info))
        Refuse(path + " is no part of a segmented render: its metadata names no plan and "
                      "segment (crix render --segment K/N writes parts)");
    part.video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    part.audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Cover art is also reported as a video stream, but it is a single picture and has no slots to
    // fill.
    if (part.video >= 0 && (input->streams[part.video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        part.video = -1;
    // av_find_best_stream returns various negative error codes when it finds nothing; all of them
    // become the -1 that means no stream.
    part.video = std::max(part.video, -1);
    part.audio = std::max(part.audio, -1);
    part.video_parameters = CopyParameters(input.get(), part.video);
    part.audio_parameters = CopyParameters(input.get(), part.audio);
    // This reads the input to its end, which is why JoinParts has to open the part again. The
    // number of sound samples is checked there, once they are decoded.
    if (part.video >= 0)
        ReadPictureOrder(input.get(), &part);
    return part;
}

std::string VideoText(const AVCodecParameters* video)
{
    return std::string(avcodec_get_name(video->codec_id)) + " " + std::to_string(video->width) +
           "x" + std::to_string(video->height);
}

std::string AudioText(const AVCodecParameters* audio)
{
    return std::string(avcodec_get_name(audio->codec_id)) + " " +
           std::to_string(audio->sample_rate) + " Hz " +
           std::to_string(audio->ch_layout.nb_channels) + " channels";
}

bool SameVideo(const AVCodecParameters* a, const AVCodecParameters* b)
{
    // The joined stream gets the lead part's parameters alone, so the extradata (for H.264 the
    // parameter sets) has to match byte for byte. Otherwise later parts could be decoded with the
    // wrong headers.
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height &&
           a->format == b->format && a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 ||
            std::equal(a->extradata, a->extradata + a->extradata_size, b->extradata));
}

bool SameAudio(const AVCodecParameters* a, const AVCodecParameters* b)
{
    // Extradata is left out on purpose: each part's sound goes through a decoder set up from that
    // part's own parameters.
    return a->codec_id == b->codec_id && a->sample_rate == b->sample_rate &&
           a->ch_layout.nb_channels == b->ch_layout.nb_channels && a->format == b->format;
}

// Puts the parts in segment order; refuses parts of different plans, doubled and missing ones,
// and parts that are encoded differently.
void CheckParts(std::vector<OpenedPart>& parts)
{
    // Needs at least one part, which JoinParts makes sure of. This reference and the pointers in
    // by_index refer to places in the vector, so they are used only before the sort below moves
    // its elements.
    const PartInfo& first = parts.front().info;
    std::map<int, const OpenedPart*> by_index;
    for (const OpenedPart& part : parts)
    {
        if (part.info.plan != first.plan || part.info.count != first.count)
            Refuse(parts.front().path + " is " + first.Name() + ", " + part.path + " is " +
                   part.info.Name() + ": parts of different plans (or projects) do not join");
        auto inserted = by_index.emplace(part.info.index, &part);
        if (!inserted.second)
            Refuse(part.info.Name() + " is given twice: " + inserted.first->second->path + " and " +
                   part.path);
    }
    // Collects all gaps for one message: with segments 1 and 3 of 4 given, it becomes "2, 4", and
    // the comma selects the plural.
    std::string missing;
    for (int index = 1; index <= first.count; ++index)
        if (!by_index.count(index))
            missing += (missing.empty() ? "" : ", ") + std::to_string(index);
    if (!missing.empty())
        Refuse("segment" + std::string(missing.find(',') == std::string::npos ? " " : "s ") +
               missing + " of " + std::to_string(first.count) + " (plan " + first.plan +
               ") missing: render with crix render PROJECT PART --segment K/" +
               std::to_string(first.count));
    std::sort(parts.begin(), parts.end(),
              [](const OpenedPart& a, const OpenedPart& b) { return a.info.index < b.info.index; });

    const OpenedPart& lead = parts.front();
    // The first segment has to start at 0 ms and each later one where its predecessor ends, e.g. 0
    // to 4000 and then 4000 to 8000.
    int64_t from = 0;
    for (const OpenedPart& part : parts)
    {
        if (part.info.from_ms != from)
            Refuse(part.path + " (" + part.info.Name() + ") starts at " +
                   std::to_string(part.info.from_ms) + " ms, where the segment before it ends at " +
                   std::to_string(from) + " ms");
        from = part.info.to_ms;
        // JoinParts decides by the lead part which streams to write and then uses the same streams
        // of every part, so none may lack one.
        if ((part.Video() != nullptr) != (lead.Video() != nullptr) ||
            (part.Audio() != nullptr) != (lead.Audio() != nullptr))
            Refuse(part.path + " holds other streams than " + lead.path);
        if (part.Video() && !SameVideo(part.Video(), lead.Video()))
            Refuse(part.path + "'s video (" + VideoText(part.Video()) + ") is not encoded as " +
                   lead.path + "'s (" + VideoText(lead.Video()) +
                   "): parts are joined by stream copy and must be encoded alike");
        if (part.Audio() && !SameAudio(part.Audio(), lead.Audio()))
            Refuse(part.path + "'s sound (" + AudioText(part.Audio()) + ") is not " + lead.path +
                   "'s (" + AudioText(lead.Audio()) + ")");
        if (part.Video() && part.info.rate_num == 0)
            Refuse(part.path + " holds video but its metadata names no frame grid");
    }
}

// Serves a single part: once Decode has been given the end, the decoder is drained and takes no
// further packets.
class AudioDecoder
{
public:
    explicit AudioDecoder(const AVStream* stream)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            throw CommandError(Zentro::kErrHostDecoder,
                               std::string("no decoder for ") +
                                   avcodec_get_name(stream->codecpar->codec_id));
        context_.reset(avcodec_alloc_context3(codec));
        if (!context_)
            throw CommandError(Zentro::kErrNoMemory, "avcodec_alloc_context3: out of memory");
        // Also hands over the extradata, without which formats such as AAC in MP4 cannot be
        // decoded.
        FFCheck(avcodec_parameters_to_context(context_.get(), stream->codecpar),
                "avcodec_parameters_to_context");
        FFCheck(avcodec_open2(context_.get(), codec, nullptr), "avcodec_open2 (audio decoder)");
        frame_ = NewAVFrame();
    }

    // Decodes packet (null: the end) and hands every frame to sink.
    template <typename Sink> void Decode(const AVPacket* packet, Sink sink)
    {
        FFCheck(avcodec_send_packet(context_.get(), packet), "avcodec_send_packet (audio)");
        // One packet can yield no frame, one or several. All are fetched before returning, so that
        // the decoder has room for the next packet. EAGAIN asks for more input; EOF follows the
        // final null packet.
        for (;;)
        {
            const int result = avcodec_receive_frame(context_.get(), frame_.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            FFCheck(result, "avcodec_receive_frame (audio)");
            // The frame is only lent: its data is released right after the call, so the sink must
            // use it up or take its own reference.
            sink(*frame_);
            av_frame_unref(frame_.get());
        }
    }

private:
    AvCodecContextPtr context_;
    AvFramePtr frame_;
};

std::string EncoderNameOf(AVCodecID id)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    return codec ? codec->name : "";
}

} // namespace

JoinResult JoinParts(const JoinOptions& options)
{
    if (options.parts.empty())
        throw UsageError("no parts to join");
    // The output name and format are checked before any part is read, as reading through long
    // parts takes time.
    CheckOverwrite(options.output, options.overwrite);
    std::vector<NamedInput> inputs;
    for (const std::string& path : options.parts)
        inputs.push_back({path, "one of the parts being joined"});
    RefuseInputAsOutput(options.output, inputs);
    OutputFormat format = OutputFormatForPath(options.output, options.format);

    std::vector<OpenedPart> parts;
    for (const std::string& path : options.parts)
        parts.push_back(OpenPart(path));
    CheckParts(parts);
    const OpenedPart& lead = parts.front();

    // Created once the parts are known to fit, and declared before the encoder so that it is
    // destroyed after it.
    OutputFile output(options.output);
    EncoderSettings settings;
    // This can be a /proc name without an extension, so the container comes from the format chosen
    // for the real output name.
    settings.path = output.WritePath();
    settings.format = format;
    // A sound-only container such as .wav takes just the parts' sound; their pictures are left
    // out.
    const bool copy_video = lead.Video() && format.holds_video;
    if (copy_video)
    {
        // Points into the parts vector, which outlives the encoder and is not changed after
        // CheckParts.
        settings.copied_video = lead.Video();
        settings.rate_num = static_cast<int>(lead.info.rate_num);
        settings.rate_den = static_cast<int>(lead.info.rate_den);
        settings.width = lead.Video()->width;
        settings.height = lead.Video()->height;
    }
    if (lead.Audio() && format.holds_audio)
    {
        settings.audio = true;
        // The option comes first, then the encoder named in the part's metadata, and last FFmpeg's
        // encoder for the codec the part holds.
        settings.format.audio_codec = !options.audio_codec.empty() ? options.audio_codec
                                      : !lead.info.audio_codec.empty()
                                          ? lead.info.audio_codec
                                          : EncoderNameOf(lead.Audio()->codec_id);
        settings.format.audio_bitrate =
            options.audio_bitrate > 0 ? options.audio_bitrate : lead.info.audio_bitrate;
        settings.sample_rate = lead.Audio()->sample_rate;
        settings.channels = lead.Audio()->ch_layout.nb_channels;
    }
    if (!copy_video && !settings.audio)
        throw UsageError(options.output + " holds neither the parts' video nor their sound");

    JoinResult result;
    MediaEncoder encoder(settings);
    // Shared by all parts, because their lengths are seldom whole encoder frames. With 1024-sample
    // frames and an unchanged rate, a part of 48000 samples fills 46 frames and leaves 896, which
    // the next part's first 128 samples complete.
    std::unique_ptr<AudioConverter> converter;
    if (settings.audio)
        converter = std::make_unique<AudioConverter>(encoder.AudioFormat(), encoder.AudioRate(),
                                                     encoder.AudioChannels());
    // Until the end, whole encoder frames alone are written and the remainder waits; with final
    // set, the last short chunk goes out too.
    auto write_audio = [&](bool final)
    {
        const int size = encoder.AudioFrameSize();
        while (converter->Available() >= size || (final && converter->Available() > 0))
        {
            AvFramePtr chunk = converter->Take(size);
            result.audio_samples += chunk->nb_samples;
            encoder.WriteAudio(chunk.get());
        }
    };

    // The length of one slot in seconds as a fraction. Parts with sound alone may carry a rate of
    // 0, which must not become the denominator.
    const AVRational grid{static_cast<int>(lead.info.rate_den),
                          static_cast<int>(std::max(1u, lead.info.rate_num))};
    // One delay, the largest of any part, serves the whole join. With a delay of its own for each
    // part, decoding times could repeat or go back at a join.
    int64_t delay = 0;
    for (const OpenedPart& part : parts)
        delay = std::max(delay, part.delay);
    AvPacketPtr packet = NewPacket();
    for (const OpenedPart& part : parts)
    {
        AvInputPtr input = OpenInput(part.path);
        // Each part's slots continue the count of those before it: after a part of 100 pictures
        // the next must start at slot 100, or the copied video would have a gap or an overlap.
        if (copy_video && part.info.first_slot != result.video_frames)
            Refuse(part.path + " (" + part.info.Name() + ") starts at slot " +
                   std::to_string(part.info.first_slot) + ", but the parts before it hold " +
                   std::to_string(result.video_frames) + " slots");
        std::unique_ptr<AudioDecoder> decoder;
        // A new decoder for each part, since the one before has been drained. Indexing the stream
        // is valid because CheckParts found the same streams in all parts.
        if (settings.audio)
            decoder = std::make_unique<AudioDecoder>(input->streams[part.audio]);
        int64_t pictures = 0;
        int64_t samples = 0;
        auto on_samples = [&](const AVFrame& frame)
        {
            // Counted before conversion, at the part's own rate, to be compared with the length of
            // its segment below.
            samples += frame.nb_samples;
            converter->Push(frame);
            write_audio(false);
        };
        while (av_read_frame(input.get(), packet.get()) >= 0)
        {
            const AVStream* stream = input->streams[packet->stream_index];
            if (copy_video && packet->stream_index == part.video)
            {
                // Without a key frame the first pictures would refer to pictures of the part
                // before, which were encoded separately and do not match.
                if (pictures == 0 && !(packet->flags & AV_PKT_FLAG_KEY))
                    Refuse(part.path + " (" + part.info.Name() +
                           ") does not start with a key frame: it cannot be joined by stream "
                           "copy (render it again with crix render --segment)");
                // Shown at its slot; decoded in file order, as far ahead as the most
                // reordering part needs, so decoding times rise across the joins.
                packet->pts = SlotOf(packet->pts, stream, part.info) + part.info.first_slot;
                // With a delay of 2 and 100 pictures in the first part, its decoding times run
                // from -2 to 97, and the second part goes on at 98.
                packet->dts = part.info.first_slot + pictures - delay;
                packet->duration = 1;
                // The byte position in the part's file means nothing in the output; -1 marks it as
                // unknown.
                packet->pos = -1;
                encoder.WriteVideoPacket(packet.get());
                ++pictures;
            }
            else if (decoder && packet->stream_index == part.audio)
                decoder->Decode(packet.get(), on_samples);
            av_packet_unref(packet.get());
        }
        // Fetches the frames the decoder still holds, before the samples are counted and before
        // the next part's sound follows.
        if (decoder)
            decoder->Decode(nullptr, on_samples);
        const RenderRange range{part.info.from_ms, part.info.to_ms};
        // Missing or extra samples would shift the sound of all later parts against the pictures.
        // By now the samples have gone to the encoder, but the refusal comes before Commit.
        if (decoder && samples != range.SampleCount(static_cast<uint32_t>(settings.sample_rate)))
            Refuse(part.path + " (" + part.info.Name() + ") holds " + std::to_string(samples) +
                   " samples, its segment " +
                   std::to_string(range.SampleCount(static_cast<uint32_t>(settings.sample_rate))));
        // Added after the part is done, as the slot check at the start of the next part compares
        // with this total.
        result.video_frames += pictures;
    }
    if (converter)
    {
        // Done once, after the last part: flushing at each join would break the sound that runs
        // across it.
        converter->Flush();
        write_audio(true);
    }
    // The encoder has to complete the file before Commit renames it to the target.
    encoder.Finish();
    output.Commit();
    result.parts = parts.size();
    // Copied video decides the length: 250 pictures at 25 per second make 250 * 1 / 25 = 10
    // seconds. Without it, the samples written are divided by the encoder's rate.
    result.seconds =
        copy_video ? result.video_frames * static_cast<double>(grid.num) / grid.den
                   : static_cast<double>(result.audio_samples) / std::max(1, encoder.AudioRate());
    return result;
}

} // namespace Crix
