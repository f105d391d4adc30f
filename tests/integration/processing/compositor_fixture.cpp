/*
 * Gives the compositor tests a fresh "VideoComposite" object for a test, reached through two
 * interfaces queried from it, plus ready-made inputs and a way to read results. A test writes a
 * picture, adds it with a descriptor that starts from the defaults, applies the object to a frame
 * and then searches the frame for the picture's colour. The interface pointers are borrowed from
 * the one object, so they must not be used after it is released.
 */
#include "compositor_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "zentro/kglobal.h"

namespace ProcessingTest
{

Zentro::WatermarkDesc DefaultDesc()
{
    Zentro::WatermarkDesc desc{};
    desc.watermark_item_offset = 0;
    desc.duration = -2;
    desc.start = 0;
    desc.zIndex = -1;
    desc.loop = 1;
    desc.x = 0;
    desc.y = 0;
    desc.xAlign = 0;
    desc.yAlign = 3;
    desc.width = 65535;
    desc.height = 65535;
    desc.x_end = -1;
    desc.y_end = -1;
    desc.run_start_time = -1;
    desc.run_end_time = -1;
    desc.watermark_transparent_begin = -1;
    desc.watermark_transparent_end = -1;
    return desc;
}

Box FindColour(Zentro::IRawVideoFrame* frame, Rgba colour)
{
    uint32_t w = 0, h = 0;
    frame->GetSize(&w, &h);
    Box box;
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x)
        {
            if (std::abs(Sample(frame, 0, x, y) - colour.r) > 2 ||
                std::abs(Sample(frame, 1, x, y) - colour.g) > 2 ||
                std::abs(Sample(frame, 2, x, y) - colour.b) > 2)
                continue;
            // The first match seeds the box, because a minimum taken against the initial -1 would
            // stay at -1. Without a match the edges stay -1 and count 0.
            if (box.count++ == 0)
            {
                box.left = x, box.top = y, box.right = x + 1, box.bottom = y + 1;
                continue;
            }
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
}

void CompositorTest::SetUp()
{
    GetKeltoException()->ClearError();
    object_ = HostServices::CreateProcessingObject("VideoComposite", nullptr);
    ASSERT_NE(object_, nullptr);
    composite_ = static_cast<Zentro::IAVComposite*>(object_->QueryInterface("IAVComposite"));
    effects_ = static_cast<Zentro::IAVCompositeClipEffect*>(
        object_->QueryInterface("IAVCompositeClipEffect"));
    ASSERT_NE(composite_, nullptr);
    ASSERT_NE(effects_, nullptr);
}

void CompositorTest::TearDown()
{
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the object can still be
    // null here.
    if (object_)
        object_->Release();
}

std::string CompositorTest::Picture(const std::string& name, int w, int h, Rgba colour)
{
    const std::string path = dir_.File("") + name;
    WritePng(path, w, h, colour);
    return path;
}

int32_t CompositorTest::Add(const std::string& source, const Zentro::WatermarkDesc& desc)
{
    return composite_->AddWatermark(source.c_str(), &desc);
}

} // namespace ProcessingTest
