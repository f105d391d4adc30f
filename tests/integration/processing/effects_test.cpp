// Video effects by name: identity configurations are bit-exact, active ones change the picture
// as documented, on every pass-through format; bad names and graphs fail cleanly.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "host/services/processing/processing_factory.h"
#include "picture_fixture.h"
#include "support/host_objects.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace ProcessingTest
{
namespace
{

using EffectPtr = std::unique_ptr<Zentro::IAVVideoObject, IntegrationSupport::ReleaseObject>;

// The name and parameters an effect is made from, kept with the time at which a test applies it.
struct EffectSetup
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> params;
    int32_t time; // ms since the effect's start
};

EffectPtr MakeEffect(const EffectSetup& setup)
{
    // The smart pointer takes over the object and releases it at the end of the test. For a name
    // the factory refuses it stays null, so parameters are set only on a real object.
    EffectPtr effect(HostServices::CreateProcessingObject(setup.name, nullptr));
    if (effect)
        for (const auto& p : setup.params)
            effect->SetParam(p.first, p.second);
    return effect;
}

// These are the formats for which the tests below read component 3 as alpha.
bool IsRgb(int32_t code)
{
    return code == Zentro::kPixBGRA || code == Zentro::kPixRGBA;
}

class EffectIdentityTest : public ::testing::TestWithParam<EffectSetup>
{
};

// An effect that has nothing to do must not convert the picture and back, because rounding alone
// would break the exact match.
TEST_P(EffectIdentityTest, LeavesEveryFormatBitExact)
{
    EffectPtr effect = MakeEffect(GetParam());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetKind(), 2);
    for (int32_t code : PassThroughCodes())
    {
        SCOPED_TRACE(code);
        // Width 34 is no multiple of 4 or 8, and half of it is the odd number 17, so row ends and
        // subsampled planes are tested too.
        FramePtr frame = MakePatternFrame(code, 34, 22, uint32_t(code) + 1);
        const std::vector<uint8_t> before = PictureBytes(frame.get());
        Zentro::IRawVideoFrame* out = effect->Apply(nullptr, GetParam().time, frame.get());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(PictureBytes(out), before);
        // Apply must also leave its input alone, which comparing only the output would not show.
        EXPECT_EQ(PictureBytes(frame.get()), before);
    }
}

// Each row is neutral for its own reason. A fade from black is over once its duration has passed,
// and a fade to black has not begun at 0. Adding 0, multiplying by 1 and blurring with radius 0
// change nothing. The graph "null" passes frames through, as does an effect without a graph, and a
// title that only has its path set leaves the picture as it is.
INSTANTIATE_TEST_SUITE_P(
    Effects, EffectIdentityTest,
    ::testing::Values(EffectSetup{"fadefromblack", {{"duration", "1000"}}, 1000},
                      EffectSetup{"fadefromblack", {{"duration", "1000"}}, 5000},
                      EffectSetup{"fadetoblack", {{"duration", "1000"}}, 0},
                      EffectSetup{"brightness", {{"value", "0"}}, 0},
                      EffectSetup{"contrast", {{"value", "1"}}, 0},
                      EffectSetup{"blur", {{"radius", "0"}}, 0},
                      EffectSetup{"lavfi", {{"graph", "null"}}, 0}, EffectSetup{"lavfi", {}, 0},
                      EffectSetup{"title", {{"titlePath", "/x.png"}}, 0}));

// An effect applied to a flat colour gives the expected flat colour, on every format.
struct ActiveCase
{
    // The expected colour is written in RGB for all formats, so one row can serve the whole format
    // list.
    EffectSetup setup;
    Rgba input;
    Rgba expected; // as an RGB colour; compared after conversion to the frame's model
};

class EffectActiveTest : public ::testing::TestWithParam<ActiveCase>
{
};

TEST_P(EffectActiveTest, ChangesThePictureAsDocumented)
{
    const ActiveCase c = GetParam();
    EffectPtr effect = MakeEffect(c.setup);
    ASSERT_NE(effect, nullptr);
    for (int32_t code : PassThroughCodes())
    {
        SCOPED_TRACE(code);
        FramePtr frame = MakeFrame(code, 16, 8, c.input);
        // Input and expected colour go through the same conversion, so range and colour model
        // cancel out and only the effect is compared.
        FramePtr expected = MakeFrame(code, 16, 8, c.expected);
        Zentro::IRawVideoFrame* out = effect->Apply(nullptr, c.setup.time, frame.get());
        ASSERT_NE(out, nullptr);
        // A gray frame has no chroma to read, so only its single component is compared.
        const int components = code == Zentro::kPixGRAY8 ? 1 : 3;
        for (int comp = 0; comp < components; ++comp)
            EXPECT_NEAR(Sample(out, comp, 5, 3), Sample(expected.get(), comp, 5, 3), 3)
                << "component " << comp;
        if (IsRgb(code))
        {
            // A fade to black darkens the colours but must not make the frame transparent.
            EXPECT_EQ(Sample(out, 3, 5, 3), c.input.a) << "alpha is kept";
        }
    }
}

// With a start of 4000 the fade is 500 of 1000 ms along at 4500, so 200 becomes 100. Pure blue
// turns into its luma weight, 255 * 0.114, about 29. Contrast 0 pulls even black to the middle
// value 128.
INSTANTIATE_TEST_SUITE_P(
    Effects, EffectActiveTest,
    ::testing::Values(
        ActiveCase{
            {"fadefromblack", {{"duration", "1000"}}, 0}, {200, 120, 40, 255}, {0, 0, 0, 255}},
        ActiveCase{
            {"fadetoblack", {{"duration", "1000"}}, 1000}, {200, 120, 40, 255}, {0, 0, 0, 255}},
        ActiveCase{
            {"fadetoblack", {{"duration", "-1"}}, 1000}, {200, 120, 40, 255}, {0, 0, 0, 255}},
        ActiveCase{{"fadefromblack", {{"duration", "1000"}, {"start", "4000"}}, 4500},
                   {200, 200, 200, 255},
                   {100, 100, 100, 255}},
        ActiveCase{{"grayscale", {}, 0}, {0, 0, 255, 255}, {29, 29, 29, 255}},
        ActiveCase{{"contrast", {{"value", "0"}}, 0}, {0, 0, 0, 255}, {128, 128, 128, 255}}));

TEST(EffectTest, FadeIsHalfwayAtHalfItsDuration)
{
    EffectPtr effect = MakeEffect({"fadefromblack", {{"duration", "1000"}}, 0});
    for (int32_t code : {Zentro::kPixYUV420P, Zentro::kPixYUVJ420P, Zentro::kPixRGBA})
    {
        SCOPED_TRACE(code);
        FramePtr frame = MakeFrame(code, 16, 8, Rgba{255, 255, 255, 255});
        // Limited range black is 16 and not 0, and a fade has to end there. Halfway from 16 to 235
        // is 125.5, while the full range formats give 127.5.
        const int black = code == Zentro::kPixYUV420P ? 16 : 0;
        const int white = Sample(frame.get(), 0, 0, 0);
        Zentro::IRawVideoFrame* out = effect->Apply(nullptr, 500, frame.get());
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(Sample(out, 0, 3, 3), black + (white - black) / 2.0, 1.0);
    }
}

TEST(EffectTest, BrightnessAddsAFractionOfFullScaleToLuma)
{
    EffectPtr effect = MakeEffect({"brightness", {{"value", "0.2"}}, 0});
    FramePtr frame = MakeFrame(Zentro::kPixYUV420P, 16, 8, Rgba{100, 100, 100, 255});
    // Read before the call, since the effect overwrites this same frame.
    const int y = Sample(frame.get(), 0, 0, 0), u = Sample(frame.get(), 1, 0, 0);
    effect->ApplyInPlace(nullptr, 0, frame.get());
    // The value is a fraction of 255, so 0.2 adds 0.2 * 255 = 51. The gray is dark enough for the
    // sum to stay below white, so no clipping blurs the exact result.
    EXPECT_EQ(Sample(frame.get(), 0, 4, 4), y + 51);
    EXPECT_EQ(Sample(frame.get(), 1, 4, 4), u) << "chroma is kept";
}

TEST(EffectTest, BlurSmoothsAnEdgeAndKeepsFlatAreas)
{
    EffectPtr effect = MakeEffect({"blur", {{"radius", "2"}}, 0});
    FramePtr frame = MakeFrame(Zentro::kPixGRAY8, 32, 8, Rgba{0, 0, 0, 255});
    uint32_t rb = 0, pitch = 0, rows = 0;
    uint8_t* data = frame->GetPlaneInfo(0, &rb, &pitch, &rows);
    // Columns 16 to 31 become bright. Rows are stepped by pitch and not by width, as a plane may
    // have padding after each row.
    for (uint32_t y = 0; y < rows; ++y)
        std::memset(data + y * pitch + 16, 250, 16);
    Zentro::IRawVideoFrame* out = effect->Apply(nullptr, 0, frame.get());
    ASSERT_NE(out, nullptr);
    // Columns 2 and 29 are far enough from the edge at 16 and inside the frame that all five taps
    // see the same value.
    EXPECT_EQ(Sample(out, 0, 2, 4), 0);
    EXPECT_EQ(Sample(out, 0, 29, 4), 250);
    // Radius 2 reads columns 13 to 17 here, of which 16 and 17 are bright: 2 * 250 / 5 = 100. One
    // column further, three taps are bright and give 150.
    EXPECT_NEAR(Sample(out, 0, 15, 4), 100, 1); // 2 of 5 taps bright
    EXPECT_NEAR(Sample(out, 0, 16, 4), 150, 1);
}

// A mirror image is easy to check by position: with a width of 32, column x must hold what column
// 31 - x had, so 7 is compared with 24.
TEST(EffectTest, LavfiGraphRunsOnEveryFormat)
{
    EffectPtr effect = MakeEffect({"lavfi", {{"graph", "hflip"}}, 0});
    for (int32_t code : PassThroughCodes())
    {
        SCOPED_TRACE(code);
        FramePtr frame = MakePatternFrame(code, 32, 16, 3);
        Zentro::IRawVideoFrame* out = effect->Apply(nullptr, 0, frame.get());
        ASSERT_NE(out, nullptr);
        for (int x : {0, 7, 31})
            EXPECT_EQ(Sample(out, 0, x, 5), Sample(frame.get(), 0, 31 - x, 5));
    }
}

TEST(EffectTest, LavfiRefusesGraphsThatReachOutside)
{
    // The filters that read files appear alone, later in a chain and with an instance name after
    // the @ sign. The last entry has a harmless filter but a file option in mixed case, so
    // checking the filter name or the exact spelling alone would not be enough.
    const char* const refused[] = {
        "movie=/etc/passwd",
        "amovie=a.wav",
        "drawtext=textfile=/etc/passwd",
        "subtitles=x.srt",
        "null,sendcmd=f=cmds.txt",
        "[in]split[a][b];[a]null[c]", // not refused by name, but fails to configure
        "boxblur=2,movie@m=x.mp4",
        "eq=gamma=1.5:FileName=x",
    };
    for (const char* graph : refused)
    {
        SCOPED_TRACE(graph);
        EffectPtr effect = MakeEffect({"lavfi", {}, 0});
        // Cleared before SetParam, because the error may be raised there or only in Apply, and the
        // check after both calls accepts either.
        GetKeltoException()->ClearError();
        effect->SetParam("graph", graph);
        FramePtr frame = MakePatternFrame(Zentro::kPixYUV420P, 16, 8, 1);
        const std::vector<uint8_t> before = PictureBytes(frame.get());
        Zentro::IRawVideoFrame* out = effect->Apply(nullptr, 0, frame.get());
        EXPECT_NE(GetKeltoException()->GetCode(), 0u);
        // Refused at SetParam: the effect stays empty and the frame passes unchanged; a graph
        // that fails to configure fails the Apply instead.
        if (out)
        {
            EXPECT_EQ(PictureBytes(out), before);
        }
    }
}

// The graph is valid in itself and is refused only when a frame runs through it: a 16x16 frame
// would come out as 8x8. Clearing the error after the effect is made ties the message to Apply.
TEST(EffectTest, LavfiGraphThatChangesTheSizeFails)
{
    EffectPtr effect = MakeEffect({"lavfi", {{"graph", "crop=8:8"}}, 0});
    FramePtr frame = MakePatternFrame(Zentro::kPixYUV420P, 16, 16, 1);
    GetKeltoException()->ClearError();
    EXPECT_EQ(effect->Apply(nullptr, 0, frame.get()), nullptr);
    EXPECT_NE(std::strstr(GetKeltoException()->GetMessage(), "changes the frame"), nullptr);
}

TEST(EffectTest, UnknownNameGivesNullWithAReason)
{
    GetKeltoException()->ClearError();
    EXPECT_EQ(HostServices::CreateProcessingObject("sparkle", nullptr), nullptr);
    // The code tells an unsupported name from other failures, and the message repeats the name
    // that was asked for.
    EXPECT_EQ(GetKeltoException()->GetCode(), Zentro::kErrHostUnsupported);
    EXPECT_NE(std::strstr(GetKeltoException()->GetMessage(), "sparkle"), nullptr);
    EXPECT_EQ(HostServices::CreateProcessingObject(nullptr, nullptr), nullptr);
}

// The clone shares the frame's pixels, so the frame is not writable while the clone lives.
// Grayscale would turn the red 255 into about 76, and the 255 read from the clone shows that
// nothing was written.
TEST(EffectTest, InPlaceNeedsAWritableFrame)
{
    EffectPtr effect = MakeEffect({"grayscale", {}, 0});
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 8, 8, Rgba{255, 0, 0, 255});
    Zentro::IRawVideoFrame* clone = frame->Clone();
    GetKeltoException()->ClearError();
    effect->ApplyInPlace(nullptr, 0, frame.get());
    EXPECT_NE(GetKeltoException()->GetCode(), 0u);
    EXPECT_EQ(Sample(clone, 0, 1, 1), 255);
    clone->Release();
}

} // namespace
} // namespace ProcessingTest
