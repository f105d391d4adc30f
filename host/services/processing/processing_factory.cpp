#include "host/services/processing/processing_factory.h"

#include <string>

#include "host/services/processing/blur_effect.h"
#include "host/services/processing/fade_effect.h"
#include "host/services/processing/grayscale_effect.h"
#include "host/services/processing/lavfi_effect.h"
#include "host/services/processing/title_effect.h"
#include "host/services/processing/tone_effect.h"
#include "host/services/processing/video_compositor.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{

Zentro::IAVVideoObject* CreateProcessingObject(const char* name, Zentro::IAVHost* host)
{
    return Zentro::HostGuarded<Zentro::IAVVideoObject*>(
        nullptr, "CreateObject",
        [&]()
        {
            if (!name)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            const std::string n = name;
            Zentro::IAVVideoObject* object = nullptr;
            if (n == "VideoComposite")
                object = new CVideoCompositor(host);
            else if (n == "fadefromblack" || n == "fadetoblack")
                object = new CFadeEffect(n, n == "fadefromblack");
            else if (n == "grayscale")
                object = new CGrayscaleEffect();
            else if (n == "brightness")
                object = new CToneEffect(CToneEffect::Kind::Brightness);
            else if (n == "contrast")
                object = new CToneEffect(CToneEffect::Kind::Contrast);
            else if (n == "blur")
                object = new CBlurEffect();
            else if (n == "lavfi")
                object = new CLavfiEffect();
            else if (n == "title")
                object = new CTitleEffect();
            else
                Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "unknown processing object: %s",
                                       name);
            return object;
        });
}

} // namespace HostServices
