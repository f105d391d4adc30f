// The watermark and effect arguments of "crix edit": placement, timing and masks of a
// watermark (WatermarkDesc), and NAME=VALUE parameters of an effect.
#pragma once

#include <string>
#include <vector>

#include "zentro/records.h"

namespace Crix
{

class OptionParser;

void AddWatermarkOptions(OptionParser& parser);
// A description with the project reader's defaults for every option not given (loop on,
// duration -2, size 65535 x 65535, yAlign 3, the -1 "not set" values). Throws UsageError for
// unparsable values or a mask path that does not fit.
Zentro::WatermarkDesc BuildWatermarkDesc(const OptionParser& parser);

void AddEffectOptions(OptionParser& parser);
// The options of watermark-effect: the same, with times from the watermark's appearance.
void AddWatermarkEffectOptions(OptionParser& parser);

// The --param NAME=VALUE pairs of an effect as the two null-terminated arrays the editing
// interface takes. The arrays point into this object.
class EffectParamList
{
public:
    explicit EffectParamList(const OptionParser& parser);
    EffectParamList(const EffectParamList&) = delete;
    EffectParamList& operator=(const EffectParamList&) = delete;
    const char* const* Names() const { return names_.data(); }
    const char* const* Values() const { return values_.data(); }
    // The pairs in the order given.
    std::vector<std::pair<std::string, std::string>> Pairs() const;

private:
    std::vector<std::string> texts_; // name, value, name, value, ...
    std::vector<const char*> names_;
    std::vector<const char*> values_;
};

} // namespace Crix
