/*
 * Draws one watermark onto a frame: Draw turns clip time into the watermark's own time, fetches
 * the content's picture, then works out opacity, size and position and hands all of it to the
 * blender. RunProgress feeds both OpacityAt and the motion in Draw, so both follow the same run.
 * Prepare keeps one scaled and masked copy between calls, replaced when the source, its generation
 * or the drawn size changes.
 */
#include "host/services/processing/watermark.h"

#include <algorithm>
#include <cmath>

#include "host/overlay/frame_blender.h"

namespace HostServices
{
namespace
{

constexpr int32_t kNaturalSize = 65535;
constexpr int32_t kNotSet = -1;
constexpr int32_t kDurationOfContent = -2;

bool IsGiven(uint16_t size)
{
    return size != kNaturalSize && size != 0;
}

} // namespace

CWatermark::CWatermark(const Zentro::WatermarkDesc& desc,
                       std::unique_ptr<IWatermarkContent> content, std::vector<GrayPicture> masks)
    : desc_(desc), content_(std::move(content)), masks_(std::move(masks))
{
}

void CWatermark::SetParam(const char* name, const char* value)
{
    content_->SetParam(name, value);
}

int32_t CWatermark::AddEffect(const char* name, int32_t start, int32_t duration)
{
    // An unknown name is refused before anything is stored, so a returned index is the effect's
    // position in effects_, which only grows.
    if (!CWatermarkEffect::IsKnown(name))
        return -1;
    effects_.push_back(std::make_unique<CWatermarkEffect>(name, start, duration));
    return int32_t(effects_.size() - 1);
}

CWatermarkEffect* CWatermark::Effect(int32_t index) const
{
    if (index < 0 || size_t(index) >= effects_.size())
        return nullptr;
    return effects_[size_t(index)].get();
}

bool CWatermark::RunProgress(int64_t e, double* progress) const
{
    const int64_t begin = desc_.run_start_time >= 0 ? desc_.run_start_time : 0;
    int64_t end = desc_.run_end_time;
    // Without a run end the duration stands in for it. A duration of 0 or below gives no end and
    // so no run: nothing moves and the transparency stays at its begin value.
    if (end < 0)
        end = desc_.duration > 0 ? desc_.duration : kNotSet;
    if (end < 0)
        return false;
    // A run of no length would divide by zero below, so it acts as a step: 0 before begin, 1 from
    // begin on.
    if (end <= begin)
        *progress = e >= begin ? 1.0 : 0.0;
    else
        *progress = std::min(1.0, std::max(0.0, double(e - begin) / double(end - begin)));
    return true;
}

uint32_t CWatermark::OpacityAt(int64_t e) const
{
    const int32_t begin = desc_.watermark_transparent_begin >= 0
                              ? std::min(desc_.watermark_transparent_begin, 100)
                              : 0;
    const int32_t end = desc_.watermark_transparent_end >= 0
                            ? std::min(desc_.watermark_transparent_end, 100)
                            : begin;
    double transparency = begin;
    double progress = 0.0;
    if (begin != end && RunProgress(e, &progress))
        transparency = begin + (end - begin) * progress;
    double opacity = (100.0 - transparency) / 100.0;
    for (const auto& effect : effects_)
        opacity *= effect->OpacityAt(e);
    // Halfway from 20 to 80 percent the transparency is 50 and the opacity 0.5; a fade at 0.5
    // makes that 0.25, and 63.75 rounds to 64.
    return uint32_t(std::lround(std::min(1.0, std::max(0.0, opacity)) * 255.0));
}

const Tevlin::RgbaPicture* CWatermark::Prepare(const Tevlin::RgbaPicture& source)
{
    int32_t w = source.width, h = source.height;
    if (IsGiven(desc_.width) && IsGiven(desc_.height))
    {
        w = desc_.width;
        h = desc_.height;
    }
    else if (IsGiven(desc_.width))
    {
        w = desc_.width;
        // A 1920 x 1080 source with only width 480 given gets 1080 * 480 / 1920 = 270 rows, and a
        // very flat picture still keeps one.
        h = std::max<int32_t>(1, int32_t(std::lround(double(source.height) * w / source.width)));
    }
    else if (IsGiven(desc_.height))
    {
        h = desc_.height;
        w = std::max<int32_t>(1, int32_t(std::lround(double(source.width) * h / source.height)));
    }
    bool has_mask = false;
    for (const GrayPicture& mask : masks_)
        has_mask = has_mask || !mask.pixels.empty();
    if (w == source.width && h == source.height && !has_mask)
        return &source;
    // The address alone is not enough, since the content may refill the same picture object; the
    // generation shows that.
    if (prepared_source_ == &source && prepared_generation_ == content_->Generation() &&
        prepared_.width == w && prepared_.height == h)
        return &prepared_;

    prepared_ = (w == source.width && h == source.height) ? source : ScaleRgba(source, w, h);
    for (const GrayPicture& mask : masks_)
    {
        if (mask.pixels.empty())
            continue;
        const GrayPicture scaled =
            (mask.width == w && mask.height == h) ? mask : ScaleGray(mask, w, h);
        uint8_t* px = prepared_.pixels.data();
        // Only alpha changes, rounded to nearest: alpha 200 under mask level 128 gives (25600 +
        // 127) / 255 = 100. A second mask works on the result of the first.
        for (size_t i = 0; i < scaled.pixels.size(); ++i)
            px[i * 4 + 3] = uint8_t((px[i * 4 + 3] * scaled.pixels[i] + 127) / 255);
    }
    prepared_source_ = &source;
    prepared_generation_ = content_->Generation();
    return &prepared_;
}

void CWatermark::Draw(const Tevlin::CFramePlanes& frame, int32_t canvas_w, int32_t canvas_h,
                      int64_t t)
{
    // With item offset 500, start 1000 and duration 2000 the watermark shows from t = 1500 up to,
    // but not including, 3500.
    const int64_t e = t - desc_.watermark_item_offset - desc_.start;
    if (e < 0 || (desc_.duration >= 0 && e >= desc_.duration))
        return;
    bool past_end = false;
    const Tevlin::RgbaPicture* source = content_->PictureAt(e, canvas_w, canvas_h, &past_end);
    if (!source || source->Empty() || (past_end && desc_.duration == kDurationOfContent))
        return;
    const uint32_t opacity = OpacityAt(e);
    if (opacity == 0)
        return;
    const Tevlin::RgbaPicture* picture = Prepare(*source);

    int64_t x = desc_.x, y = desc_.y;
    double progress = 0.0;
    if (RunProgress(e, &progress))
    {
        if (desc_.x_end != kNotSet)
            x += std::llround((desc_.x_end - x) * progress);
        if (desc_.y_end != kNotSet)
            y += std::llround((desc_.y_end - y) * progress);
    }
    int64_t left = x, top = y;
    // On a canvas 1280 wide, a picture 200 wide with x 20 starts at 560 when centred and at 1060
    // when right-aligned.
    if (desc_.xAlign == 1)
        left = (canvas_w - picture->width) / 2 + x;
    else if (desc_.xAlign == 2)
        left = canvas_w - picture->width - x;
    if (desc_.yAlign == 1)
        top = (canvas_h - picture->height) / 2 + y;
    else if (desc_.yAlign == 2 || desc_.yAlign == 3)
        top = canvas_h - picture->height - y;
    // The canvas may be smaller than the frame; nothing is drawn outside it.
    if (left >= canvas_w || top >= canvas_h)
        return;
    Tevlin::CFrameBlender::Blend(frame, *picture, int32_t(left), int32_t(top), opacity);
}

} // namespace HostServices
