// OpenTimelineIO JSON of any content (syntax, schemas, times, nesting, crix's metadata): the reader
// refuses or reads it without a crash, a leak or undefined behaviour; what it reads builds into a
// timeline or is refused, and that timeline exports in every format and crix's own export reads
// back. No media are opened.
#include <cstddef>
#include <cstdint>
#include <string>

#include "interchange/interchange_error.h"
#include "interchange/otio_reader.h"
#include "interchange_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Interchange::EditTimeline model;
    try
    {
        model = Interchange::ReadOtio(text, "fuzz.otio");
    }
    catch (const Interchange::CInterchangeError&)
    {
        return 0;
    }
    CliprowFuzz::BuildAndRoundTrip(model, size % 3 == 0);
    return 0;
}
