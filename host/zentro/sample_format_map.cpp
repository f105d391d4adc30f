/*
 * Maps sample codes to the FFmpeg formats that hold them and back, using one constant table.
 * Several codes share a container, so the way back is not exact: kSampleS8 goes to U8 and returns
 * as kSampleU8. Callers must therefore keep the original code and ask SampleCodeFlipsSign about
 * it.
 */
#include "host/zentro/sample_format_map.h"

#include "zentro/records.h"

namespace Zentro
{

namespace
{

struct CodeContainer
{
    uint32_t code;
    AVSampleFormat packed; // the FFmpeg container the code is held in
};

// For each container the code it reads back as comes first.
constexpr CodeContainer kContainers[] = {
    {kSampleU8, AV_SAMPLE_FMT_U8},         {kSampleS8, AV_SAMPLE_FMT_U8},
    {kSampleS16, AV_SAMPLE_FMT_S16},       {kSampleU16, AV_SAMPLE_FMT_S16},
    {kSampleS32, AV_SAMPLE_FMT_S32},       {kSampleU32, AV_SAMPLE_FMT_S32},
    {kSampleOpaque32A, AV_SAMPLE_FMT_S32}, {kSampleF32, AV_SAMPLE_FMT_FLT},
    {kSampleF64, AV_SAMPLE_FMT_DBL},
};

} // namespace

AVSampleFormat SampleFormatToAV(uint32_t code, bool planar)
{
    for (const CodeContainer& entry : kContainers)
        if (entry.code == code)
            return planar ? av_get_planar_sample_fmt(entry.packed) : entry.packed;
    return AV_SAMPLE_FMT_NONE;
}

uint32_t SampleFormatFromAV(AVSampleFormat format)
{
    // The table lists packed formats only, so FLTP is reduced to FLT before the search and yields
    // kSampleF32.
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    for (const CodeContainer& entry : kContainers)
        if (entry.packed == packed)
            return entry.code;
    return kSampleNone;
}

bool SampleCodeFlipsSign(uint32_t code)
{
    return code == kSampleS8 || code == kSampleU16 || code == kSampleU32;
}

} // namespace Zentro
