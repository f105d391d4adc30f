// CImageConverter: turns pictures into a pass-through format (CreateImageConverter) or into
// exactly one format and size (CreateImageConverterEx).
//
// A frame that already has the wanted format (and size) is returned as it is; any other comes
// back as the converter's own frame, valid until the next Convert or Release, carrying the
// input's time, duration, repeat and flags. A picture whose source converted it ahead for this
// format and size (conversion_ahead.h) is not converted again.
#pragma once

#include <memory>

#include "host/zentro/frame_scaler.h"
#include "host/zentro/video_frame.h"
#include "zentro/host.h"

namespace Zentro
{

class CImageConverter final : public IImageConverter
{
public:
    // Pass-through mode: each picture goes to PassThroughFormatFor its own format.
    CImageConverter();
    // Exact mode: that format; width and height 0 keep the input's size.
    CImageConverter(AVPixelFormat format, int width, int height);

    void Reserved0() override {}
    IRawVideoFrame* Convert(IRawVideoFrame* frame) override;
    void Release() override { delete this; }

private:
    IRawVideoFrame* ConvertFrame(IRawVideoFrame* frame);
    // The output buffer for this format and size: the last one when nobody shares it.
    AVFramePtr TakeOutputBuffer(AVPixelFormat format, int width, int height);

    bool exact_;
    AVPixelFormat format_;
    int width_;
    int height_;
    CFrameScaler scaler_;
    std::unique_ptr<CAVVideoFrame> output_;
};

} // namespace Zentro
