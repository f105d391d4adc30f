// Owning pointers for the host and A/V base library objects the composite sources keep: each
// object is given up through its own release operation exactly once.
#pragma once

#include <memory>

#include "base/release_ptr.h"
#include "zentro/host.h"

namespace Zentro
{

// An importer is closed before it is released, so the file it holds goes first.
struct HostImporterRelease
{
    void operator()(IAVImporter* importer) const
    {
        if (importer)
        {
            importer->Close();
            importer->Release();
        }
    }
};

template <typename Object> using HostPtr = ReleasePtr<Object>;
using ImageConverterPtr = HostPtr<IImageConverter>;
using DeinterlacePtr = HostPtr<IImageDeinterlace>;
using AudioResamplerPtr = HostPtr<IAudioResampler>;
using CaptionOverlayPtr = HostPtr<IAVCaptionOverlay>;
using VideoObjectPtr = HostPtr<IAVVideoObject>;
using OwnedImporterPtr = std::unique_ptr<IAVImporter, HostImporterRelease>;

} // namespace Zentro
