#include "host/zentro/sample_format_map.h"

#include "zentro/records.h"

namespace Zentro
{

AVSampleFormat SampleFormatToAV(uint32_t code, bool planar)
{
    AVSampleFormat packed = AV_SAMPLE_FMT_NONE;
    switch (code)
    {
    case kSampleS8:
    case kSampleU8:
        packed = AV_SAMPLE_FMT_U8;
        break;
    case kSampleS16:
    case kSampleU16:
        packed = AV_SAMPLE_FMT_S16;
        break;
    case kSampleOpaque32A:
    case kSampleS32:
    case kSampleU32:
        packed = AV_SAMPLE_FMT_S32;
        break;
    case kSampleF32:
        packed = AV_SAMPLE_FMT_FLT;
        break;
    case kSampleF64:
        packed = AV_SAMPLE_FMT_DBL;
        break;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
    return planar ? av_get_planar_sample_fmt(packed) : packed;
}

uint32_t SampleFormatFromAV(AVSampleFormat format)
{
    switch (av_get_packed_sample_fmt(format))
    {
    case AV_SAMPLE_FMT_U8:
        return kSampleU8;
    case AV_SAMPLE_FMT_S16:
        return kSampleS16;
    case AV_SAMPLE_FMT_S32:
        return kSampleS32;
    case AV_SAMPLE_FMT_FLT:
        return kSampleF32;
    case AV_SAMPLE_FMT_DBL:
        return kSampleF64;
    default:
        return kSampleNone;
    }
}

bool SampleCodeFlipsSign(uint32_t code)
{
    return code == kSampleS8 || code == kSampleU16 || code == kSampleU32;
}

uint64_t DefaultChannelMask(uint32_t channels)
{
    switch (channels)
    {
    case 1:
        return 0x4;
    case 2:
        return 0x3;
    case 3:
        return 0x7;
    case 4:
        return 0x33;
    case 5:
        return 0x607;
    case 6:
        return 0x60F;
    case 7:
        return 0x70F;
    case 8:
        return 0x63F;
    case 10:
        return 0x6000063FULL;
    default:
        return 0;
    }
}

} // namespace Zentro
