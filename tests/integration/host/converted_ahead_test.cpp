// Pictures a source decodes ahead are converted ahead to what its reader converts them to: the
// reader's converter gives exactly the pictures it gives when nothing is converted ahead, through
// a seek, a change of the size converted to, and a source released while its pictures are being
// converted; and many pictures were indeed converted ahead. (The suite's ThreadSanitizer stage
// runs this test.)
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/zentro/video_frame.h"
#include "media_reading.h"
#include "reading_session.h"
#include "zentro/pixel_formats.h"
#include "zentro/zentro.h"

using namespace IntegrationSupport;
using namespace HostTests;

namespace
{

using Converter = std::unique_ptr<Zentro::IImageConverter, ReleaseObject>;

struct Played
{
    std::vector<uint64_t> pictures; // hash of every converted picture, in order
    size_t converted_ahead = 0;     // pictures whose conversion had been started ahead
};

// Reads the clip's pictures, converting them to 320x180 and, from the second seek on, to
// 160x90 RGB, pausing now and then as a reader with work of its own would.
Played Play(Zentro::IAVSource* source)
{
    Converter large(CreateImageConverterEx(Zentro::kPixYUV420P, 320, 180, 0));
    Converter small(CreateImageConverterEx(Zentro::kPixRGB24, 160, 90, 0));
    Played played;
    const uint32_t seeks[] = {0, 3000, 1000};
    for (size_t s = 0; s < std::size(seeks); ++s)
    {
        EXPECT_TRUE(source->Seek(seeks[s]));
        Zentro::IImageConverter* converter = s < 2 ? large.get() : small.get();
        for (int i = 0; i < 60; ++i)
        {
            Zentro::AVReadResult result;
            Zentro::InitReadResult(&result);
            if (!source->ReadFrame(&result, Zentro::kStreamVideo, -1) || !result.frame)
                break;
            auto* frame = static_cast<Zentro::IRawVideoFrame*>(result.frame);
            if (auto* own = dynamic_cast<Zentro::CAVVideoFrame*>(frame))
                played.converted_ahead += own->Prepared() && own->Prepared()->Started();
            Zentro::IRawVideoFrame* converted = converter->Convert(frame);
            EXPECT_NE(converted, nullptr);
            if (!converted)
                break;
            played.pictures.push_back(PictureHash(converted));
            if (i % 2 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return played;
}

// Decoding ahead on one FFmpeg thread: libavcodec's frame threads hand pictures over in ways
// ThreadSanitizer cannot follow, and this test is also its test of the conversion pool.
HostPtr Host(const char* convert_ahead)
{
    return MakeHostWith(HostSettings{
        {"decodeThreads", "1"}, {"decodeAhead", "4"}, {"convertAhead", convert_ahead}});
}

TEST(ConvertedAhead, ConvertersGiveThePicturesTheyGiveWithout)
{
    for (const TestMedia::ClipInfo* clip : {&TestMedia::kBFramesMkv, &TestMedia::kShortGopMp4})
    {
        SCOPED_TRACE(clip->file);
        HostPtr without = Host("0");
        HostPtr with = Host("1");
        ASSERT_TRUE(without && with);
        SourcePtr reference = OpenClip(without.get(), *clip, kThreaded);
        SourcePtr source = OpenClip(with.get(), *clip, kThreaded);
        ASSERT_TRUE(reference && source);
        const Played want = Play(reference.get());
        const Played got = Play(source.get());
        ASSERT_GE(want.pictures.size(), 100u);
        EXPECT_EQ(want.converted_ahead, 0u);
        EXPECT_EQ(got.pictures, want.pictures);
        // A reader that waits now and then finds many converted (not those it decoded itself).
        EXPECT_GE(got.converted_ahead, got.pictures.size() / 4);
    }
}

TEST(ConvertedAhead, SourceReleasedWhilePicturesAreConverted)
{
    HostPtr host = Host("1");
    ASSERT_TRUE(host);
    Converter converter(CreateImageConverterEx(Zentro::kPixYUV420P, 320, 180, 0));
    for (int round = 0; round < 8; ++round)
    {
        SourcePtr source = OpenClip(host.get(), TestMedia::kBFramesMkv, kThreaded);
        ASSERT_TRUE(source);
        ASSERT_TRUE(source->Seek(static_cast<uint32_t>(round) * 900));
        for (int i = 0; i < 6; ++i)
        {
            Zentro::AVReadResult result;
            Zentro::InitReadResult(&result);
            ASSERT_TRUE(source->ReadFrame(&result, Zentro::kStreamVideo, -1));
            ASSERT_NE(converter->Convert(static_cast<Zentro::IRawVideoFrame*>(result.frame)),
                      nullptr);
        }
        // Released with pictures waiting, being converted and converted.
    }
}

} // namespace
