// The subtitle overlay library loaded the way the plug-in loads it: SRT and ASS cues change
// the picture only during their times; missing and broken files fail without a crash.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "picture_fixture.h"
#include "zentro/kglobal.h"
#include "zentro/overlay.h"
#include "zentro/pixel_formats.h"

namespace ProcessingTest
{
namespace
{

// The library is loaded once for the suite, while each test gets its own overlay and temporary
// directory, so no open file or state carries over from one test to the next.
class OverlayTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        library_ = dlopen(CLIPROW_LIB_DIR "/" ZENTRO_OVERLAY_LIBRARY, RTLD_NOW);
        // A fatal assertion only leaves this function, so create_ stays null and SetUp has to
        // check it again.
        ASSERT_NE(library_, nullptr) << dlerror();
        create_ =
            reinterpret_cast<CreateAVSubtitleOverlayFn>(dlsym(library_, ZENTRO_OVERLAY_FACTORY));
    }

    void SetUp() override
    {
        // Stops before the call through a null pointer when the library or its factory symbol was
        // not found.
        ASSERT_NE(create_, nullptr);
        overlay_ = create_("");
        ASSERT_NE(overlay_, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so there may be no overlay to release.
        if (overlay_)
            overlay_->Release();
        // The logger outlives the test, but its file lies in the test's temporary directory.
        // Detaching it here also covers a test that an assertion ended early.
        GetKeltoLogger()->SetOutputFile(nullptr);
    }

    // Returns the path so that it can go straight into Open. The text is written as raw bytes,
    // which keeps the CRLF line ends and zero bytes some tests depend on.
    std::string File(const std::string& name, const std::string& text)
    {
        WriteText(dir_.File("") + name, text);
        return dir_.File("") + name;
    }

    // Whether the overlay changes a grey frame of that format at that time.
    bool Draws(int32_t time, int32_t code = Zentro::kPixYUV420P)
    {
        // A new frame for each call, so text drawn by an earlier call cannot be mistaken for this
        // one's.
        FramePtr frame = MakeFrame(code, 320, 180, Rgba{60, 60, 60, 255});
        frame->SetTime(time);
        // Taken first, since the overlay may draw into this very frame.
        const std::vector<uint8_t> before = PictureBytes(frame.get());
        Zentro::IRawVideoFrame* out = overlay_->Overlay(frame.get());
        // Not fatal, because the function returns a value; the null check below then yields false
        // in a test that has already failed.
        EXPECT_NE(out, nullptr);
        return out && PictureBytes(out) != before;
    }

    static void* library_;
    static CreateAVSubtitleOverlayFn create_;
    TestSupport::TempDir dir_;
    Zentro::IAVCaptionOverlay* overlay_ = nullptr;
};

void* OverlayTest::library_ = nullptr;
CreateAVSubtitleOverlayFn OverlayTest::create_ = nullptr;

// Two cues, at 1000 to 2000 ms and 3500 to 4000 ms, with CRLF line ends and an italic tag for the
// parser to cope with.
const char kSrt[] = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello <i>there</i>\r\n\r\n"
                    "2\r\n00:00:03,500 --> 00:00:04,000\r\nSecond\r\n";

// Its one event has the times of the first SRT cue, so both files can go through the same list of
// checks. ASS counts in hundredths of a second: 0:00:01.00 is 1000 ms.
const char kAss[] = "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
                    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
                    "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
                    "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
                    "Alignment, MarginL, MarginR, MarginV, Encoding\n"
                    "Style: Default,DejaVu Sans,24,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,"
                    "0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n\n"
                    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                    "MarginV, Effect, Text\n"
                    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello\n";

TEST_F(OverlayTest, CuesChangeThePictureOnlyDuringTheirTimes)
{
    for (const auto& file : {std::make_pair("cues.srt", kSrt), std::make_pair("cues.ass", kAss)})
    {
        SCOPED_TRACE(file.first);
        // Both files use the same overlay; the reset has to bring it back to idle before the
        // second one is opened.
        overlay_->Reset();
        EXPECT_EQ(overlay_->GetState(), Zentro::kOverlayIdle);
        overlay_->Open(File(file.first, file.second).c_str());
        ASSERT_EQ(overlay_->GetState(), Zentro::kOverlayReady);
        // These times pin down a half-open interval: 1000 and 1999 are inside the cue, 999 and
        // 2000 are not. A frame without a time gets no text.
        EXPECT_FALSE(Draws(0));
        EXPECT_FALSE(Draws(999));
        EXPECT_TRUE(Draws(1000));
        EXPECT_TRUE(Draws(1999));
        EXPECT_FALSE(Draws(2000));
        EXPECT_FALSE(Draws(Zentro::kNoFrameTime));
    }
    // The ASS file is still open after the loop, so this draws its cue on a packed RGB frame.
    EXPECT_TRUE(Draws(1500, Zentro::kPixRGBA));
}

TEST_F(OverlayTest, EveryPassThroughFormatIsDrawnOn)
{
    overlay_->Open(File("cues.srt", kSrt).c_str());
    for (int32_t code : PassThroughCodes())
    {
        SCOPED_TRACE(code);
        // 3700 lies inside the second cue, and 4000 is its end, which no longer belongs to it.
        EXPECT_TRUE(Draws(3700, code));
        EXPECT_FALSE(Draws(4000, code));
    }
}

TEST_F(OverlayTest, SharedFrameIsCopiedNotChanged)
{
    overlay_->Open(File("cues.srt", kSrt).c_str());
    FramePtr frame = MakeFrame(Zentro::kPixYUV420P, 320, 180, Rgba{60, 60, 60, 255});
    frame->SetTime(1500);
    // The clone shares the picture with the frame, so drawing in place would show up in the clone
    // as well.
    Zentro::IRawVideoFrame* clone = frame->Clone();
    const std::vector<uint8_t> before = PictureBytes(frame.get());
    Zentro::IRawVideoFrame* out = overlay_->Overlay(frame.get());
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, frame.get());
    // The copy has to carry the time over, or later stages would lose the frame's place.
    EXPECT_EQ(out->GetTime(), 1500);
    EXPECT_NE(PictureBytes(out), before);
    EXPECT_EQ(PictureBytes(clone), before);
    clone->Release();
}

TEST_F(OverlayTest, MissingOrBrokenFilesFailWithALoggedReason)
{
    const std::string log = dir_.File("log.txt");
    ASSERT_TRUE(GetKeltoLogger()->SetOutputFile(log.c_str()));
    // The junk text needs its length spelled out because its first byte is zero, where a plain C
    // string would end. The 19 are three control bytes, fourteen characters of text, the 0xff and
    // the literal's closing zero. The last ASS file has a valid header but no events.
    const std::string files[] = {
        dir_.File("missing.srt"),
        File("junk.srt", std::string("\x00\x01\x02 no cues here \xff", 19)),
        File("bad-times.srt", "1\n00:00:xx,000 --> 00:00:02,000\nText\n"),
        File("empty.ass", "[Script Info]\nScriptType: v4.00+\n"),
        "",
    };
    for (const std::string& path : files)
    {
        SCOPED_TRACE(path);
        overlay_->Open(path.c_str());
        EXPECT_EQ(overlay_->GetState(), Zentro::kOverlayFailed);
        // A failed overlay still has to return the frame, only without text on it.
        EXPECT_FALSE(Draws(1500));
    }
    overlay_->Open(nullptr);
    EXPECT_EQ(overlay_->GetState(), Zentro::kOverlayFailed);
    // The logger lets go of the file before it is read back.
    GetKeltoLogger()->SetOutputFile(nullptr);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("missing.srt"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("bad-times.srt"), std::string::npos) << text.str();
    // A good file afterwards works again.
    overlay_->Open(File("cues.srt", kSrt).c_str());
    EXPECT_EQ(overlay_->GetState(), Zentro::kOverlayReady);
}

} // namespace
} // namespace ProcessingTest
