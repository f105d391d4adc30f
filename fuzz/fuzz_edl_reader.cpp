// CMX 3600 lists of any content (timecodes, transitions, speed lines, remarks): the reader refuses
// or reads it without a crash, a leak or undefined behaviour; what it reads builds into a timeline
// or is refused, and that timeline exports in every format and crix's own export reads back. No
// media are opened.
#include <cstddef>
#include <cstdint>
#include <string>

#include "interchange/edl_reader.h"
#include "interchange/interchange_error.h"
#include "interchange_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Interchange::EditTimeline model;
    try
    {
        model = Interchange::ReadEdl(text, "fuzz.edl", Interchange::Rational(size % 2 ? 25 : 24));
    }
    catch (const Interchange::CInterchangeError&)
    {
        return 0;
    }
    CliprowFuzz::BuildAndRoundTrip(model, size % 3 == 0);
    return 0;
}
