/*
 * Resolves the overlay factory from a library loaded at run time and calls it with the font
 * configuration path read from the host. The library and its export are looked up before host is
 * tested.
 */
#include "composite/overlay_library.h"

#include <vector>

#include "base/base_exception.h"
#include "base/log_message.h"
#include "utils/platform.h"
#include "zentro/overlay.h"

namespace Zentro
{

IAVCaptionOverlay* LoadOverlayLibrary(IAVHost* host)
{
    void* library = KeltoBased::LoadLibraryBesideModule(ZENTRO_OVERLAY_LIBRARY);
    if (!library)
    {
        CLIPROW_LOG("cannot load dll:%s", ZENTRO_OVERLAY_LIBRARY);
        return nullptr;
    }
    // The handle is kept open on purpose: overlays made from it live as long as the sources.
    auto create = reinterpret_cast<CreateAVSubtitleOverlayFn>(
        KeltoBased::FindLibraryExport(library, ZENTRO_OVERLAY_FACTORY));
    if (!create)
    {
        CLIPROW_LOG("cannot find function address");
        return nullptr;
    }
    if (!host)
        return nullptr;
    uint32_t length = 0;
    // This first call, without a buffer, only asks for the length.
    host->GetSetting("mkvFontConfigPath", nullptr, &length);
    if (length == 0)
        return nullptr;
    // The extra bytes keep the text terminated, since the last one is zeroed again after the read.
    std::vector<char> buffer(static_cast<size_t>(length) + 2, '\0');
    host->GetSetting("mkvFontConfigPath", buffer.data(), &length);
    buffer.back() = '\0';
    return create(buffer.data());
}

} // namespace Zentro
