/*
 * Goes through the planes row by row, copying the rows of the kept parity and filling the others
 * from the rows next to them, in samples of the size DescribePlanes reports.
 */
#include "host/zentro/field_interpolation.h"

#include <cstdint>
#include <cstring>

#include "host/zentro/plane_layout.h"

extern "C"
{
#include <libavutil/imgutils.h>
}

namespace Zentro
{
namespace
{

template <typename Word>
void AverageRows(const uint8_t* above, const uint8_t* below, uint8_t* out, int bytes)
{
    const int count = bytes / int(sizeof(Word));
    for (int i = 0; i < count; ++i)
    {
        Word a;
        Word b;
        std::memcpy(&a, above + i * sizeof(Word), sizeof(Word));
        std::memcpy(&b, below + i * sizeof(Word), sizeof(Word));
        // The sum is widened to 32 bits, so two samples of 65535 do not overflow, and halves round
        // up: 10 and 13 give 12.
        const Word mean = Word((uint32_t(a) + uint32_t(b) + 1) / 2);
        std::memcpy(out + i * sizeof(Word), &mean, sizeof(Word));
    }
}

} // namespace

void InterpolateField(const AVFrame* src, AVFrame* dst, bool top_field_first)
{
    PlaneLayout layouts[4];
    const int planes = DescribePlanes(src, layouts);
    const int kept_parity = top_field_first ? 0 : 1;
    for (int p = 0; p < planes; ++p)
    {
        // Rounded up, so a height of 5 with a v_shift of 1 gives 3 rows.
        const int rows = AV_CEIL_RSHIFT(src->height, layouts[p].v_shift);
        const int bytes = av_image_get_linesize(AVPixelFormat(src->format), src->width, p);
        auto row_of = [&](const AVFrame* f, int r)
        { return f->data[p] + ptrdiff_t(r) * f->linesize[p]; };
        for (int r = 0; r < rows; ++r)
        {
            // With the top field kept and 4 rows, rows 0 and 2 are copied, row 1 is their mean,
            // and row 3 repeats row 2, having nothing below. With the bottom field kept, row 0
            // repeats row 1.
            const bool kept = (r & 1) == kept_parity;
            const int above = r - 1;
            const int below = r + 1;
            if (kept || rows == 1)
                std::memcpy(row_of(dst, r), row_of(src, r), size_t(bytes));
            else if (above < 0)
                std::memcpy(row_of(dst, r), row_of(src, below), size_t(bytes));
            else if (below >= rows)
                std::memcpy(row_of(dst, r), row_of(src, above), size_t(bytes));
            else if (layouts[p].word == 2)
                AverageRows<uint16_t>(row_of(src, above), row_of(src, below), row_of(dst, r),
                                      bytes);
            else
                AverageRows<uint8_t>(row_of(src, above), row_of(src, below), row_of(dst, r), bytes);
        }
    }
}

} // namespace Zentro
