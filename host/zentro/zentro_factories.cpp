// The exported factory functions of the A/V base library. Each returns an owned object, or
// null with the reason in the calling thread's error object.
#include "host/zentro/audio_resampler.h"
#include "host/zentro/host_error.h"
#include "host/zentro/image_converter.h"
#include "host/zentro/image_deinterlace.h"
#include "host/zentro/pixel_format_map.h"
#include "host/zentro/raw_video_frame_crop_pan.h"
#include "zentro/error_codes.h"
#include "zentro/zentro.h"

using namespace Zentro;

namespace
{

// Inclusive limit for each side on its own: 16384 x 16384 passes the check below, while 16385 x 1
// raises kErrBadValue.
constexpr int32_t kMaxPictureSide = 16384;

// Reports bad arguments by raising, never by returning null, so it has to be called inside
// HostGuarded, as CreateImageConverterEx does; the checks rely on RaiseHostError not returning.
IImageConverter* NewExactConverter(int32_t code, int32_t width, int32_t height)
{
    // The format is looked up before the size is checked, so a call with both wrong reports
    // kErrHostUnsupported, not kErrBadValue.
    const AVPixelFormat format = PixelFormatToAV(code);
    if (format == AV_PIX_FMT_NONE)
        RaiseHostError(kErrHostUnsupported,
                       "image converter: pixel format code %d is not supported", code);
    // 0 x 0 keeps each picture's size; a single 0 or a negative size names no picture.
    const bool keep = width == 0 && height == 0;
    // For example, 0 x 0 skips this test, 1280 x 720 passes it, and 1280 x 0 or -1 x 720 fails it.
    if (!keep && (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide))
        RaiseHostError(kErrBadValue, "image converter: bad size %dx%d", width, height);
    return new CImageConverter(format, width, height);
}

} // namespace

extern "C" IImageConverter* CreateImageConverter(int32_t reserved)
{
    InstallFFmpegLogRoute();
    return HostGuarded<IImageConverter*>(nullptr, [] { return new CImageConverter(); });
}

// The reserved argument is ignored; the other three reach NewExactConverter by reference, which is
// sound because the lambda's result is needed before this function returns.
extern "C" IImageConverter* CreateImageConverterEx(int32_t pix_fmt, int32_t width, int32_t height,
                                                   int32_t reserved)
{
    InstallFFmpegLogRoute();
    return HostGuarded<IImageConverter*>(nullptr,
                                         [&] { return NewExactConverter(pix_fmt, width, height); });
}

extern "C" IImageDeinterlace* CreateImageDeinterlace()
{
    InstallFFmpegLogRoute();
    return HostGuarded<IImageDeinterlace*>(nullptr, [] { return new CImageDeinterlace(); });
}

// Takes no margins: the caller sets them on the returned object through its SetCrop and SetPad
// methods before calling Apply.
extern "C" IRawVideoFrameCropPan* CreateRawVideoFrameCropPan()
{
    InstallFFmpegLogRoute();
    return HostGuarded<IRawVideoFrameCropPan*>(nullptr, [] { return new CRawVideoFrameCropPan(); });
}

// quality and flags (1 and 3 from the plug-in) leave swresample's defaults in place.
extern "C" IAudioResampler* CreateAudioResampler(uint32_t sample_format, uint32_t sample_rate,
                                                 uint32_t channels, uint64_t channel_layout,
                                                 int32_t quality, uint8_t little_endian,
                                                 int32_t flags)
{
    InstallFFmpegLogRoute();
    return HostGuarded<IAudioResampler*>(nullptr,
                                         [&]
                                         {
                                             // Any non-zero little_endian counts as true, so 2
                                             // selects the same byte order as 1.
                                             return new CAudioResampler(sample_format, sample_rate,
                                                                        channels, channel_layout,
                                                                        little_endian != 0);
                                         });
}
