// The last step before the video encoder: pictures of the render's working format (yuv420p in
// limited range, or rgb24) converted with swscale to the format and range the encoder takes
// (gif's bgr8, png's rgb24, full-range yuv420p for JPEG, 10-bit YUV, ...).
#pragma once

#include "tools/crix/av_check.h"

namespace Crix
{

class EncoderPicture
{
public:
    // Pictures of width x height; target: the encoder's format and range. Throws CommandError
    // when swscale cannot make the target from the working format.
    EncoderPicture(int width, int height, AVPixelFormat target, AVColorRange range);

    // The working format to hand Convert: rgb24 for an RGB or palette target, else yuv420p.
    AVPixelFormat WorkingFormat() const { return working_; }

    // frame (of the working format, limited range when YUV) in the target format: frame
    // itself when they are the same, else a new picture.
    AvFramePtr Convert(AvFramePtr frame) const;

private:
    int width_;
    int height_;
    AVPixelFormat target_;
    AVColorRange range_;
    AVPixelFormat working_;
    SwsPtr sws_; // null: no conversion
};

} // namespace Crix
