// An effect of one watermark ("fadein", "fadeout") and its parameter object (kind 0, owned by
// the compositor; SetParam at slot 5).
//
// Times are ms since the watermark appeared. The effect acts inside its window [start,
// start + duration) (a negative duration: to the watermark's end) and leaves the watermark
// alone outside it. Parameter "duration": length of the fade in ms (default: the window's
// length, or 1000 when the window is open-ended).
//   fadein:  opacity rises from 0 at the window's start to full after the fade.
//   fadeout: opacity falls from full at the window's start to 0 after the fade, and stays 0
//            until the window ends.
#pragma once

#include <cstdint>
#include <string>

#include "host/services/processing/parameter_object.h"

namespace HostServices
{

class CWatermarkEffect : public CParameterObject
{
public:
    // True for the names this class draws.
    static bool IsKnown(const char* name);
    // Why an effect of this class does not take value for its parameter name, empty when it
    // does: "duration" is its one parameter, a whole number of ms above 0.
    static std::string ParamProblem(const std::string& name, const std::string& value);
    CWatermarkEffect(const std::string& name, int32_t start, int32_t duration);

    // Factor 0..1 the watermark's opacity is multiplied with at ms.
    double OpacityAt(int64_t ms) const;

    void* QueryInterface(const char* name) override { return nullptr; }
    void SetParam(const char* name, const char* value) override;

private:
    bool fade_in_;
    int32_t start_;
    int32_t duration_;
    int64_t fade_ms_;
};

} // namespace HostServices
