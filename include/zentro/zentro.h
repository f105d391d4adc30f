// Factory functions of the A/V base library (libzentro). Each returns an owned object or null.
#pragma once

#include <cstdint>

#include "zentro/host.h"

extern "C"
{
    // A converter to a format every stage of the video chain accepts (pixel_formats.h).
    Zentro::IImageConverter* CreateImageConverter(int32_t reserved);
    // A converter to exactly that format and size (0 x 0 keeps the size).
    Zentro::IImageConverter* CreateImageConverterEx(int32_t pix_fmt, int32_t width, int32_t height,
                                                    int32_t reserved);
    Zentro::IImageDeinterlace* CreateImageDeinterlace();
    Zentro::IRawVideoFrameCropPan* CreateRawVideoFrameCropPan();
    // sample_format: code of records.h; layout 0: default for the channel count;
    // quality and flags are passed as 1 and 3 by the plug-in.
    Zentro::IAudioResampler* CreateAudioResampler(uint32_t sample_format, uint32_t sample_rate,
                                                  uint32_t channels, uint64_t channel_layout,
                                                  int32_t quality, uint8_t little_endian,
                                                  int32_t flags);
}
