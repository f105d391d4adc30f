// The largest picture the host decodes, scales or draws for a project: 8192 x 8192 pixels
// (64 Mpx, more than 8K video), so that a picture named by a project (a huge still, a watermark
// scaled to 65535 x 65535, text at a size of 100000) cannot take gigabytes. Decoders refuse
// larger frames themselves (FFmpeg's max_pixels), also those stream probing opens.
#pragma once

#include <cstdint>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Zentro
{

constexpr int64_t kMaxPicturePixels = int64_t(8192) * 8192;

// Raises kErrHostUnsupported ("what: W x H pixels is larger than ...") unless 0 < width, 0 <
// height and width * height <= kMaxPicturePixels.
void CheckPictureSize(int64_t width, int64_t height, const char* what);

// Makes the decoder refuse frames beyond the limit.
void LimitDecoderPictures(AVCodecContext* context);

// avformat_find_stream_info with the limit on the decoders it opens to probe.
int FindStreamInfoWithinLimits(AVFormatContext* format);

} // namespace Zentro
