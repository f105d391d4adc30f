/*
 * Turns a choice of segment K of N into the options for rendering that part. The plan supplies the
 * range, a lossy audio encoder is exchanged for a lossless one, and the plan's data and the audio
 * settings first asked for go into the part's metadata.
 */
#include "tools/crix/render_segment.h"

#include <cinttypes>
#include <cstdio>

#include "tools/crix/crix_error.h"
#include "tools/crix/segment_part.h"
#include "tools/crix/segment_plan.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Crix
{

namespace
{

// The lossless codec that carries, sample for sample, what the target encoder takes.
std::string LosslessFor(const AVCodec* target)
{
    // The first sample format the encoder lists decides, in its packed form; an encoder without a
    // list is taken as 16-bit. One that lists planar float first becomes packed float and ends in
    // the default case, pcm_f32le.
    const AVSampleFormat format =
        target->sample_fmts ? av_get_packed_sample_fmt(target->sample_fmts[0]) : AV_SAMPLE_FMT_S16;
    switch (format)
    {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
        return "flac";
    case AV_SAMPLE_FMT_S32:
        return "pcm_s32le";
    case AV_SAMPLE_FMT_DBL:
        return "pcm_f64le";
    default:
        return "pcm_f32le";
    }
}

} // namespace

SegmentChoice ParseSegment(const std::string& text)
{
    SegmentChoice choice;
    unsigned long long index = 0;
    unsigned long long count = 0;
    int used = 0;
    // %n stores how many characters were read and is not counted in the result, so "2/5x" yields
    // two numbers but is refused because only 3 of its 4 characters were used.
    if (std::sscanf(text.c_str(), "%llu/%llu%n", &index, &count, &used) != 2 ||
        static_cast<size_t>(used) != text.size() || index < 1 || index > count || count > 10000)
        throw UsageError("--segment: '" + text +
                         "' is not K/N with 1 <= K <= N <= 10000 (segment K of N)");
    choice.index = static_cast<size_t>(index);
    choice.count = static_cast<size_t>(count);
    return choice;
}

// An unknown name gives false, so PrepareSegmentRender goes on to look it up and reports it there.
bool IsLosslessEncoder(const std::string& name)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    const AVCodecDescriptor* descriptor = codec ? avcodec_descriptor_get(codec->id) : nullptr;
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
}

void PrepareSegmentRender(HostSession& session, const SegmentChoice& choice, RenderOptions* options)
{
    const SegmentPlan plan = PlanSegments(session, options->project, choice.count);
    // K counts from 1, the plan's segments from 0.
    const PlanSegment& segment = plan.segments[choice.index - 1];
    options->from_ms = static_cast<uint32_t>(segment.from_ms);
    options->to_ms = segment.to_ms;

    PartInfo info;
    info.plan = plan.id;
    info.index = static_cast<int>(choice.index);
    info.count = static_cast<int>(choice.count);
    info.from_ms = segment.from_ms;
    info.to_ms = segment.to_ms;
    info.first_slot = segment.first_slot;
    info.end_slot = segment.end_slot;
    info.rate_num = plan.rate_num;
    info.rate_den = plan.rate_den;
    OutputFormat& format = options->format;
    if (format.holds_audio)
    {
        // Taken before the exchange below overwrites format, so the metadata keeps the codec and
        // bitrate meant for the joined file.
        info.audio_codec = format.audio_codec;
        info.audio_bitrate = format.audio_bitrate;
        // A lossless encoder stays as chosen, bitrate included.
        if (!IsLosslessEncoder(format.audio_codec))
        {
            const AVCodec* target = avcodec_find_encoder_by_name(format.audio_codec.c_str());
            if (!target)
                throw CommandError(Zentro::kErrHostUnsupported,
                                   "no encoder named '" + format.audio_codec + "'");
            format.audio_codec = LosslessFor(target);
            format.audio_bitrate = 0;
            const AVOutputFormat* muxer = av_guess_format(format.muxer.c_str(), nullptr, nullptr);
            const AVCodec* lossless = avcodec_find_encoder_by_name(format.audio_codec.c_str());
            // Only a definite 1 is accepted: the query returns 0 for a codec the container cannot
            // hold and a negative value when it cannot tell, and both are refused.
            if (!muxer || !lossless ||
                avformat_query_codec(muxer, lossless->id, FF_COMPLIANCE_NORMAL) != 1)
                throw UsageError("the part's sound is written as " + format.audio_codec +
                                 " for the join to encode it once as " + info.audio_codec +
                                 ", which the " + format.muxer +
                                 " container cannot hold; write parts as .mkv or .nut");
        }
    }
    options->part_metadata = PartMetadata(info);
    options->part = true;
}

} // namespace Crix
