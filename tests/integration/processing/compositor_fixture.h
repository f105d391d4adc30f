// A compositor made by the processing factory, with the watermark defaults a project file
// gives and helpers to find where a colour landed.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "host/services/processing/processing_factory.h"
#include "picture_fixture.h"
#include "zentro/host.h"

namespace ProcessingTest
{

// The values a project's "watermark" element has when it gives only its source.
Zentro::WatermarkDesc DefaultDesc();

// The bounding box of the pixels whose R, G, B are within 2 of the colour; count of them.
struct Box
{
    int left = -1, top = -1, right = -1, bottom = -1; // right/bottom exclusive
    int count = 0;
};
Box FindColour(Zentro::IRawVideoFrame* frame, Rgba colour);

class CompositorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A PNG of that size and colour in the test's directory; returns its path.
    std::string Picture(const std::string& name, int w, int h, Rgba colour);
    int32_t Add(const std::string& source, const Zentro::WatermarkDesc& desc);

    TestSupport::TempDir dir_;
    Zentro::IAVVideoObject* object_ = nullptr;
    Zentro::IAVComposite* composite_ = nullptr;
    Zentro::IAVCompositeClipEffect* effects_ = nullptr;
};

} // namespace ProcessingTest
