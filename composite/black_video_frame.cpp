/*
 * Builds one black 4:2:0 picture in memory and describes it to its readers. Create allocates and
 * fills the three planes once; after that the getters read from that shared buffer, while time,
 * duration, repeat and flags belong to each frame object.
 */
#include "composite/black_video_frame.h"

#include "base/guard.h"
#include "zentro/pixel_formats.h"

namespace Zentro
{

CBlackVideoFrame* CBlackVideoFrame::Create(uint32_t width, uint32_t height, int32_t time_ms,
                                           uint32_t duration_ms)
{
    // Widening before the multiplication matters: 65536 x 65536 would wrap to 0 in 32 bits and
    // pass the limit.
    if (width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels)
        return nullptr;
    auto pixels = std::make_shared<Pixels>();
    pixels->width = width;
    pixels->height = height;
    // Odd sizes round up so the last column and row keep their chroma: 853 x 480 gives chroma
    // planes of 427 x 240.
    const uint32_t chroma_width = (width + 1) / 2;
    const uint32_t chroma_height = (height + 1) / 2;
    const uint32_t row_bytes[3] = {width, chroma_width, chroma_width};
    const uint32_t rows[3] = {height, chroma_height, chroma_height};
    for (int p = 0; p < 3; ++p)
    {
        pixels->row_bytes[p] = row_bytes[p];
        pixels->rows[p] = rows[p];
        pixels->planes[p].assign(static_cast<size_t>(row_bytes[p]) * rows[p], p == 0 ? 16 : 128);
    }
    auto* frame = new CBlackVideoFrame(std::move(pixels));
    frame->time_ = time_ms;
    frame->duration_ = duration_ms;
    return frame;
}

int32_t CBlackVideoFrame::GetPixelFormat()
{
    return kPixYUV420P;
}

void CBlackVideoFrame::GetSize(uint32_t* width, uint32_t* height)
{
    if (width)
        *width = pixels_->width;
    if (height)
        *height = pixels_->height;
}

bool CBlackVideoFrame::IsInterlaced(bool* top_field_first)
{
    if (top_field_first)
        *top_field_first = false;
    return false;
}

uint8_t* CBlackVideoFrame::GetPlaneInfo(uint32_t plane, uint32_t* row_bytes, uint32_t* pitch,
                                        uint32_t* rows)
{
    // A plane number out of range leaves the outputs untouched.
    if (plane >= 3)
        return nullptr;
    if (row_bytes)
        *row_bytes = pixels_->row_bytes[plane];
    // Rows are stored without padding, so the pitch equals the row's bytes.
    if (pitch)
        *pitch = pixels_->row_bytes[plane];
    if (rows)
        *rows = pixels_->rows[plane];
    return pixels_->planes[plane].data();
}

void CBlackVideoFrame::GetSampleAspect(uint32_t* num, uint32_t* den)
{
    if (num)
        *num = 1;
    if (den)
        *den = 1;
}

uint8_t* CBlackVideoFrame::GetPlaneData(uint32_t plane)
{
    return plane < 3 ? pixels_->planes[plane].data() : nullptr;
}

void CBlackVideoFrame::SetRepeat(uint32_t count, uint32_t ms)
{
    repeat_count_ = count;
    repeat_ms_ = ms;
}

// The copy takes another reference to the pixels, so either frame may be released first.
IRawVideoFrame* CBlackVideoFrame::Clone()
{
    // A copy that cannot be made records why in the thread's error object and gives null.
    return Guarded<IRawVideoFrame*>(nullptr, CLIPROW_MODULE, __LINE__,
                                    [this] { return new CBlackVideoFrame(*this); });
}

} // namespace Zentro
