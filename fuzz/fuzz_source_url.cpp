// Source description strings of any content: parsing, every accessor and composing must stay
// in bounds, and a composed string must read back to itself wherever the format allows it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "utils/source_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Zentro::CSourceUrl url(text.c_str());
    url.GetPath();
    url.GetMovieId();
    url.GetVideoStreamId();
    url.GetAudioStreamId();
    url.GetParam("offset");
    const int32_t count = url.GetSelectionCount();
    for (int32_t i = -1; i <= count; ++i)
    {
        Zentro::AVStreamSelection* any = url.FindSelection(i, 0);
        if ((any != nullptr) != (i >= 0 && i < count))
            std::abort();
        for (uint32_t kind = 1; kind <= 3; ++kind)
            url.FindSelection(i, kind);
    }

    // Nothing is escaped, so a composed string reads back the same only when its first "://"
    // still ends the scheme; without a scheme, a "://" in the path or a value would become one.
    const std::string composed = url.Compose();
    if (!url.GetScheme().empty() || composed.find("://") == std::string::npos)
    {
        Zentro::CSourceUrl reparsed(composed);
        if (composed != reparsed.Compose())
            std::abort();
    }

    url.SetVideoStreamId(-1);
    url.SetAudioStreamId(static_cast<int32_t>(size));
    url.Compose();
    url.Reset();
    url.Compose();
    return 0;
}
