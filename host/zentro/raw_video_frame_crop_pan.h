// CRawVideoFrameCropPan: cuts margins off a picture, then adds black margins around it.
//
// The output is (w - crop_left - crop_right + pad_left + pad_right) x (h - crop_top -
// crop_bottom + pad_top + pad_bottom). Crops larger than the picture are reduced so that one
// column and one row of it remain. In subsampled chroma planes a chroma sample is taken from
// the source when the luma column (row) it is sited on comes from the source, so odd margins
// round the chroma edge to the even luma position: a chroma sample covering both a black and a
// picture luma sample is black when its first luma sample is black. The output frame belongs to
// the object and stays valid until the next Apply or Release.
#pragma once

#include <cstdint>
#include <memory>

#include "host/zentro/video_frame.h"
#include "zentro/host.h"

namespace Zentro
{

struct FrameMargins
{
    uint16_t crop_left = 0;
    uint16_t crop_top = 0;
    uint16_t crop_right = 0;
    uint16_t crop_bottom = 0;
    uint16_t pad_left = 0;
    uint16_t pad_top = 0;
    uint16_t pad_right = 0;
    uint16_t pad_bottom = 0;
};

class CRawVideoFrameCropPan final : public IRawVideoFrameCropPan
{
public:
    void Release() override { delete this; }
    void SetCropLeft(uint16_t v) override { margins_.crop_left = v; }
    void SetCropTop(uint16_t v) override { margins_.crop_top = v; }
    void SetCropRight(uint16_t v) override { margins_.crop_right = v; }
    void SetCropBottom(uint16_t v) override { margins_.crop_bottom = v; }
    void SetPadLeft(uint16_t v) override { margins_.pad_left = v; }
    void SetPadTop(uint16_t v) override { margins_.pad_top = v; }
    void SetPadRight(uint16_t v) override { margins_.pad_right = v; }
    void SetPadBottom(uint16_t v) override { margins_.pad_bottom = v; }
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved12() override {}
    void Reserved13() override {}
    void Reserved14() override {}
    void Reserved15() override {}
    void Reserved16() override {}
    void Reserved17() override {}
    // The frame itself when every margin is 0.
    IRawVideoFrame* Apply(IRawVideoFrame* frame) override;

private:
    IRawVideoFrame* ApplyMargins(IRawVideoFrame* frame);

    FrameMargins margins_;
    std::unique_ptr<CAVVideoFrame> output_;
};

} // namespace Zentro
