// OpenTimelineIO text for the interchange tests: small timelines written in a line or two, as
// an editing program would write them, and their import without media (no probe).
#pragma once

#include <string>
#include <vector>

#include "interchange/timeline_builder.h"

namespace InterchangeTest
{

std::string Time(double value, double rate);
std::string Range(double start, double duration, double rate);
// A Clip.2 of an ExternalReference to url (available range: avail_start + avail_duration, none
// when avail_duration < 0). extra: more members ("\"effects\": [...]").
std::string Clip(const std::string& name, const std::string& url, double start, double duration,
                 double rate = 24, double avail_start = 0, double avail_duration = -1,
                 const std::string& extra = "");
std::string Gap(double duration, double rate = 24);
std::string Transition(double in, double out, double rate = 24);
std::string Track(const std::vector<std::string>& children, const std::string& name = "V",
                  const std::string& kind = "Video", const std::string& range = "null");
std::string Stack(const std::vector<std::string>& children, const std::string& name = "S",
                  const std::string& range = "null", const std::string& extra = "");
std::string Timeline(const std::vector<std::string>& tracks, double rate = 24);

// Reads and builds the text; raises CInterchangeError as an import does.
Interchange::ImportResult ImportOtio(const std::string& text,
                                     const Interchange::ImportOptions& options = {});

// "trim_start..trim_end" of every item, for comparing a cut in one line.
std::vector<std::string> Trims(const Interchange::ImportResult& result);

// The code of the CInterchangeError that f raises (0: none) and its message in *message.
template <typename F> uint32_t ErrorOf(F f, std::string* message = nullptr);

} // namespace InterchangeTest

#include "interchange/interchange_error.h"

template <typename F> uint32_t InterchangeTest::ErrorOf(F f, std::string* message)
{
    try
    {
        f();
    }
    catch (const Interchange::CInterchangeError& error)
    {
        if (message)
            *message = error.what();
        return error.Code();
    }
    return 0;
}
