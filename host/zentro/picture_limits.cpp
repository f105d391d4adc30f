/*
 * Applies one pixel limit, kMaxPicturePixels, to stated sizes, to decoders and to stream probing.
 */
#include "host/zentro/picture_limits.h"

#include <string>
#include <vector>

extern "C"
{
#include <libavutil/dict.h>
}

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace Zentro
{

void CheckPictureSize(int64_t width, int64_t height, const char* what)
{
    // Dividing the limit avoids overflow in width * height, and the test for a positive height
    // must precede it. With a limit of 100 and height 30 the quotient is 3: width 3 passes, 4 is
    // refused.
    if (width <= 0 || height <= 0 || width > kMaxPicturePixels / height)
        RaiseHostError(kErrHostUnsupported,
                       "%s: %lld x %lld pixels is larger than a picture may be (%lld pixels)", what,
                       static_cast<long long>(width), static_cast<long long>(height),
                       static_cast<long long>(kMaxPicturePixels));
}

void LimitDecoderPictures(AVCodecContext* context)
{
    context->max_pixels = kMaxPicturePixels;
}

int FindStreamInfoWithinLimits(AVFormatContext* format)
{
    const std::string limit = std::to_string(kMaxPicturePixels);
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (AVDictionary*& stream_options : options)
        av_dict_set(&stream_options, "max_pixels", limit.c_str(), 0);
    const int ret = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
    // The dictionaries stay the caller's, so they are freed whether probing succeeded or failed.
    for (AVDictionary*& stream_options : options)
        av_dict_free(&stream_options);
    return ret;
}

} // namespace Zentro
