// The unit tests' stand-ins for the A/V base library's factory functions (zentro/zentro.h).
// Each object records its calls in a log kept by the registry, so a test can inspect the
// objects the plug-in made (also after it released them) and make the next creation fail.
//
// What the stand-ins do to frames, in simple checkable ways:
// - converter: a copy in the target format and size (CreateImageConverter keeps pass-through
//   formats and turns any other into kPixYUV420P; 0 x 0 keeps the size), marked "convert";
// - deinterlacer: a copy (or the frame itself in place) marked "deinterlace", no longer
//   interlaced;
// - crop/pad: a copy of size w - left - right + pad left + pad right (likewise the height),
//   marked "croppan";
// - resampler: a frame in the constructor's format, rate and channels (format 0 keeps the
//   input's), samples mapped to the nearest input sample and multiplied by the volume, clipped;
//   timestamp kept.
// Frames returned stay the object's until its next call or its release.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zentro/zentro.h"

namespace cliprow_test
{

// The crop/pad converter's table for test doubles: the eight margin setters go to SetMargin
// (crop left, top, right, bottom, pad left, top, right, bottom: index 0 to 7) and the unused
// slots do nothing; a double gives Release and Apply.
class CropPanDouble : public Zentro::IRawVideoFrameCropPan
{
public:
    void SetCropLeft(uint16_t v) override { SetMargin(0, v); }
    void SetCropTop(uint16_t v) override { SetMargin(1, v); }
    void SetCropRight(uint16_t v) override { SetMargin(2, v); }
    void SetCropBottom(uint16_t v) override { SetMargin(3, v); }
    void SetPadLeft(uint16_t v) override { SetMargin(4, v); }
    void SetPadTop(uint16_t v) override { SetMargin(5, v); }
    void SetPadRight(uint16_t v) override { SetMargin(6, v); }
    void SetPadBottom(uint16_t v) override { SetMargin(7, v); }
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved12() override {}
    void Reserved13() override {}
    void Reserved14() override {}
    void Reserved15() override {}
    void Reserved16() override {}
    void Reserved17() override {}

protected:
    ~CropPanDouble() = default;
    virtual void SetMargin(int index, uint16_t value) {}
};

struct ConverterLog
{
    bool ex = false;           // made by CreateImageConverterEx
    int32_t pixel_format = -1; // Ex: the target; plain: -1 (pass-through or kPixYUV420P)
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> input_formats; // one per Convert
    bool released = false;
};

struct DeinterlaceLog
{
    uint32_t deinterlaced = 0;
    uint32_t in_place = 0;
    bool released = false;
};

struct CropPanLog
{
    // crop left, top, right, bottom, pad left, top, right, bottom
    uint16_t margins[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t margin_calls = 0;
    uint32_t applied = 0;
    bool released = false;
};

struct ResamplerLog
{
    uint32_t sample_format = 0;
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
    uint64_t channel_layout = 0;
    int32_t quality = 0;
    uint8_t little_endian = 0;
    int32_t flags = 0;
    std::vector<float> volumes; // every SetVolume
    uint32_t converted = 0;
    bool released = false;
};

class FakeZentroRegistry
{
public:
    std::vector<std::shared_ptr<ConverterLog>> converters;
    std::vector<std::shared_ptr<DeinterlaceLog>> deinterlacers;
    std::vector<std::shared_ptr<CropPanLog>> crop_pans;
    std::vector<std::shared_ptr<ResamplerLog>> resamplers;

    // The next creation of that kind gives null.
    bool fail_converter = false;
    bool fail_deinterlace = false;
    bool fail_crop_pan = false;
    bool fail_resampler = false;

    // The last created objects' logs, or null.
    ConverterLog* LastConverter() const;
    DeinterlaceLog* LastDeinterlace() const;
    CropPanLog* LastCropPan() const;
    ResamplerLog* LastResampler() const;

    void Reset();
};

FakeZentroRegistry& FakeZentro();

} // namespace cliprow_test
