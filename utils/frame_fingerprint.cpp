/*
 * Reduces a picture plane to one number by reading at most one byte per row.
 */
#include "utils/frame_fingerprint.h"

#include <cstddef>

namespace Zentro
{

namespace
{

constexpr uint32_t kDiagonalRows = 300;

} // namespace

uint32_t PlaneFingerprint(const uint8_t* data, uint32_t pitch, uint32_t rows)
{
    if (!data)
        return 0;
    const uint32_t count = rows < kDiagonalRows ? rows : kDiagonalRows;
    const size_t plane_size = static_cast<size_t>(rows) * pitch;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t offset = static_cast<size_t>(i) * pitch + i;
        // Offsets only grow, so nothing later fits: pitch 4 with 6 rows holds 24 bytes, i = 4
        // reads byte 20, i = 5 gives 25 and stops.
        if (offset >= plane_size)
            break;
        // Cannot wrap: at most 300 x 255 = 76500.
        sum += data[offset];
    }
    return sum;
}

} // namespace Zentro
