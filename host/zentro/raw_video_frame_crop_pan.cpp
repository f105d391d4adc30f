/*
 * Crops a picture and surrounds it with black in a single pass over a newly allocated frame. Each
 * dimension is first reduced to a Span in luma samples, which MapSpan converts to the sample grid
 * of each plane. Every output row is then either wholly black or a black left part, a copied
 * middle and a black right part. The input is held by its own reference during the work, and one
 * output object is reused from call to call.
 */
#include "host/zentro/raw_video_frame_crop_pan.h"

#include <algorithm>
#include <cstring>

#include "host/zentro/host_error.h"
#include "host/zentro/plane_layout.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

// One dimension of the operation in picture samples (luma columns or rows).
struct Span
{
    int crop_before;
    int kept;
    int pad_before;
    int total;
};

Span MakeSpan(int size, int crop_before, int crop_after, int pad_before, int pad_after)
{
    // Both crops leave at least one sample, the leading crop taking precedence: size 100 with
    // crops 80 and 50 gives before 80, after min(50, 19) = 19, kept 1. The size must be at least
    // 1.
    const int before = std::min(crop_before, size - 1);
    const int after = std::min(crop_after, size - 1 - before);
    const int kept = size - before - after;
    return Span{before, kept, pad_before, pad_before + kept + pad_after};
}

// In a plane subsampled by `shift`, output samples [first, last] come from the source, starting
// at source sample `source_first`; the rest is black. first > last when nothing is copied.
struct PlaneSpan
{
    int count;
    int first;
    int last;
    int source_first;
};

PlaneSpan MapSpan(const Span& span, int shift)
{
    // Example with shift 1, pad_before 3, crop_before 2, kept 10, total 13: count 7, first 2, last
    // (3 + 10 - 1) >> 1 = 6. Output chroma 2 sits on luma 4, which is source luma 4 - 3 + 2 = 3,
    // so source_first is 3 >> 1 = 1.
    PlaneSpan out;
    out.count = AV_CEIL_RSHIFT(span.total, shift);
    // The first output sample whose sited picture position lies inside the kept part.
    out.first = AV_CEIL_RSHIFT(span.pad_before, shift);
    // One kept column behind one pad column gives last 0 and first 1 at shift 1: no chroma sample
    // is sited on the kept column.
    out.last = std::min(out.count - 1, (span.pad_before + span.kept - 1) >> shift);
    out.source_first = ((out.first << shift) - span.pad_before + span.crop_before) >> shift;
    return out;
}

void FillBlack(uint8_t* row, int samples, const PlaneLayout& layout)
{
    if (layout.step == 1)
    {
        std::memset(row, layout.black[0], size_t(samples));
        return;
    }
    for (int i = 0; i < samples; ++i)
        std::memcpy(row + i * layout.step, layout.black, size_t(layout.step));
}

} // namespace

IRawVideoFrame* CRawVideoFrameCropPan::Apply(IRawVideoFrame* frame)
{
    return HostGuarded<IRawVideoFrame*>(nullptr, [&] { return ApplyMargins(frame); });
}

IRawVideoFrame* CRawVideoFrameCropPan::ApplyMargins(IRawVideoFrame* frame)
{
    if (!frame)
        throw CHostError(kErrBadPointer, "Bad pointer");
    const FrameMargins& m = margins_;
    AVFramePtr input = CAVVideoFrame::ReferencePixels(frame);
    PlaneLayout layouts[4];
    const int planes = DescribePlanes(input.get(), layouts);
    if (!(m.crop_left | m.crop_top | m.crop_right | m.crop_bottom | m.pad_left | m.pad_top |
          m.pad_right | m.pad_bottom))
        return frame;

    const Span cols = MakeSpan(input->width, m.crop_left, m.crop_right, m.pad_left, m.pad_right);
    const Span rows = MakeSpan(input->height, m.crop_top, m.crop_bottom, m.pad_top, m.pad_bottom);
    AVFramePtr out =
        CAVVideoFrame::AllocateAV(AVPixelFormat(input->format), cols.total, rows.total);
    FFCheck(av_frame_copy_props(out.get(), input.get()), "av_frame_copy_props");

    for (int p = 0; p < planes; ++p)
    {
        const PlaneLayout& layout = layouts[p];
        const PlaneSpan x = MapSpan(cols, layout.h_shift);
        const PlaneSpan y = MapSpan(rows, layout.v_shift);
        for (int r = 0; r < y.count; ++r)
        {
            uint8_t* dst = out->data[p] + ptrdiff_t(r) * out->linesize[p];
            // Past this test at least one column is copied, so the length handed to memcpy below
            // is positive.
            if (r < y.first || r > y.last || x.first > x.last)
            {
                FillBlack(dst, x.count, layout);
                continue;
            }
            // Row offsets are computed in ptrdiff_t because row times linesize can exceed an int
            // for large pictures, and a linesize may be negative.
            const uint8_t* src = input->data[p] +
                                 ptrdiff_t(y.source_first + r - y.first) * input->linesize[p] +
                                 ptrdiff_t(x.source_first) * layout.step;
            FillBlack(dst, x.first, layout);
            std::memcpy(dst + x.first * layout.step, src,
                        size_t(x.last - x.first + 1) * size_t(layout.step));
            FillBlack(dst + (x.last + 1) * layout.step, x.count - x.last - 1, layout);
        }
    }

    // Reset swaps the picture inside the same object, so a pointer returned by an earlier Apply
    // now shows the new picture.
    if (!output_)
        output_.reset(new CAVVideoFrame(std::move(out)));
    else
        output_->Reset(std::move(out));
    // The AVFrame properties were copied above; time, duration, repeat and flags are kept outside
    // the AVFrame and have to be carried over separately.
    output_->CopyTimingFrom(frame);
    return output_.get();
}

} // namespace Zentro
