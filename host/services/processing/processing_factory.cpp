/*
 * Turns names into processing objects, and lists and checks the effects behind those names. The
 * kEffects table drives the list of video effects, their creation and the check of their
 * parameters, so one row serves all three. Watermark effects have a table for listing only, while
 * CWatermarkEffect decides which names and values it takes. Names are compared exactly, case
 * included.
 */
#include "host/services/processing/processing_factory.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/services/processing/blur_effect.h"
#include "host/services/processing/fade_effect.h"
#include "host/services/processing/grayscale_effect.h"
#include "host/services/processing/lavfi_effect.h"
#include "host/services/processing/title_effect.h"
#include "host/services/processing/tone_effect.h"
#include "host/services/processing/video_compositor.h"
#include "host/services/processing/watermark_effect.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{

namespace
{

// Pairs a description with a factory. create is a plain function pointer, so its lambda cannot
// capture anything; each call gives a new object that the receiver must Release.
struct EffectEntry
{
    VideoEffectInfo info;
    Zentro::IAVVideoObject* (*create)();
};

// Each create must make a CVideoEffect, since EffectParamProblem casts the result down to that
// type without a check. The casts inside the lambdas give them the exact return type the function
// pointer needs.
const EffectEntry kEffects[] = {
    {{"fadefromblack", "duration", "ms of the fade, from black to the picture"},
     [] { return static_cast<Zentro::IAVVideoObject*>(new CFadeEffect("fadefromblack", true)); }},
    {{"fadetoblack", "duration", "ms of the fade, from the picture to black"},
     [] { return static_cast<Zentro::IAVVideoObject*>(new CFadeEffect("fadetoblack", false)); }},
    {{"grayscale", "-", "colour removed"},
     [] { return static_cast<Zentro::IAVVideoObject*>(new CGrayscaleEffect()); }},
    {{"brightness", "value", "-1.0 .. 1.0 of full scale added to luma (RGB)"},
     [] {
         return static_cast<Zentro::IAVVideoObject*>(
             new CToneEffect(CToneEffect::Kind::Brightness));
     }},
    {{"contrast", "value", "factor >= 0 around mid-grey (1 = unchanged)"},
     [] {
         return static_cast<Zentro::IAVVideoObject*>(new CToneEffect(CToneEffect::Kind::Contrast));
     }},
    {{"blur", "radius", "integer pixels 0 .. 100 (0 = unchanged)"},
     [] { return static_cast<Zentro::IAVVideoObject*>(new CBlurEffect()); }},
    {{"lavfi", "graph",
      "libavfilter description (\"hflip\", \"eq=gamma=1.5\"); file, network and plug-in "
      "filters are refused"},
     [] { return static_cast<Zentro::IAVVideoObject*>(new CLavfiEffect()); }},
    {{"title", "titlePath", "path of a still item's title picture; draws nothing"},
     [] { return static_cast<Zentro::IAVVideoObject*>(new CTitleEffect()); }},
};

// Adding a row here only changes the listing; the name is accepted once CWatermarkEffect::IsKnown
// knows it.
const VideoEffectInfo kWatermarkEffects[] = {
    {"fadein", "duration",
     "ms of the fade in from its start (default: the effect's window, or 1000 when open-ended)"},
    {"fadeout", "duration",
     "ms of the fade out from its start, then hidden to the window's end (default as fadein)"},
};

} // namespace

std::vector<VideoEffectInfo> WatermarkEffects()
{
    return {std::begin(kWatermarkEffects), std::end(kWatermarkEffects)};
}

std::string EffectParamProblem(const std::string& effect, const std::string& name,
                               const std::string& value, bool watermark)
{
    // With watermark set, kEffects is not searched. Without it, "fadein" is reported as unknown,
    // because it has no row there.
    if (watermark)
        return CWatermarkEffect::IsKnown(effect.c_str())
                   ? CWatermarkEffect::ParamProblem(name, value)
                   : "unknown watermark effect \"" + effect + "\"";
    for (const EffectEntry& entry : kEffects)
        if (effect == entry.info.name)
        {
            // The rules live in the effect object, so one is made just to be asked. It is given
            // back through Release, not delete, also when ParamProblem throws.
            std::unique_ptr<Zentro::IAVVideoObject, void (*)(Zentro::IAVVideoObject*)> object(
                entry.create(), [](Zentro::IAVVideoObject* o) { o->Release(); });
            return static_cast<CVideoEffect*>(object.get())->ParamProblem(name, value);
        }
    return "unknown effect \"" + effect + "\"";
}

std::vector<VideoEffectInfo> VideoEffects()
{
    std::vector<VideoEffectInfo> infos;
    for (const EffectEntry& entry : kEffects)
        infos.push_back(entry.info);
    return infos;
}

Zentro::IAVVideoObject* CreateProcessingObject(const char* name, const HostSettings* settings)
{
    // An error raised inside ends here: the caller gets the null passed as first argument, and the
    // reason is in the error object.
    return Zentro::HostGuarded<Zentro::IAVVideoObject*>(
        nullptr, "CreateObject",
        [&]()
        {
            // Checked before n is built, because constructing a std::string from null is
            // undefined.
            if (!name)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            const std::string n = name;
            // Only the compositor receives settings. It has no row in kEffects, so VideoEffects
            // does not list it and EffectParamProblem does not know it.
            if (n == "VideoComposite")
                return static_cast<Zentro::IAVVideoObject*>(new CVideoCompositor(settings));
            for (const EffectEntry& entry : kEffects)
                if (n == entry.info.name)
                    return entry.create();
            Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "unknown processing object: %s",
                                   name);
            return static_cast<Zentro::IAVVideoObject*>(nullptr);
        });
}

} // namespace HostServices
