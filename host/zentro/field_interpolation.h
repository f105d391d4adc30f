// Intra-field deinterlacing: keeps the lines of one field and replaces each line of the other
// by the mean of its neighbours. Used where no previous picture exists to compare with.
#pragma once

extern "C"
{
#include <libavutil/frame.h>
}

namespace Zentro
{

// Writes into dst (same format and size as src, writable) the picture of src's first field:
// the top field when top_field_first, else the bottom one. Throws for formats whose samples
// are not whole bytes (see DescribePlanes).
void InterpolateField(const AVFrame* src, AVFrame* dst, bool top_field_first);

} // namespace Zentro
