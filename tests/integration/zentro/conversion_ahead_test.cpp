// Pictures converted ahead: the converted picture is what the converter makes itself (swscale's
// slice threads or one thread give the same picture), and it is handed out only for the very
// pixels and the very target it was made for; asking for another target makes that the target
// of what is started next. Prepared pictures released while waiting or while being converted
// leave nothing behind. Pictures converted for nobody stop it; pictures already of the target
// are not converted.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/zentro/conversion_ahead.h"
#include "host/zentro/frame_scaler.h"
#include "test_frames.h"

using namespace Zentro;
using namespace ZentroTest;

namespace
{

// A 1080p picture of detail in every plane (a scaler with slice threads slices it).
AVFramePtr DetailedPicture(int seed)
{
    return MakePicture(
        AV_PIX_FMT_YUV420P, 1920, 1080,
        [seed](int plane, int x, int y)
        { return static_cast<uint8_t>((x * 7 + y * 13 + plane * 50 + seed) ^ (x * y)); });
}

std::vector<uint8_t> Bytes(const AVFrame* picture)
{
    CAVVideoFrame frame(RefAVFrame(picture));
    std::vector<uint8_t> bytes;
    for (int p = 0; p < 3; ++p)
    {
        const std::vector<uint8_t> plane = PlaneBytes(&frame, p);
        bytes.insert(bytes.end(), plane.begin(), plane.end());
    }
    return bytes;
}

std::vector<uint8_t> ScaledBySlices(const AVFrame* picture, const ConversionTarget& target)
{
    AVFramePtr out = CAVVideoFrame::AllocateAV(target.format, target.width, target.height);
    CFrameScaler scaler(CFrameScaler::Threads::kSlices);
    scaler.Scale(picture, out.get());
    return Bytes(out.get());
}

const ConversionTarget kSmall{AV_PIX_FMT_YUV420P, 640, 360};
const ConversionTarget kOther{AV_PIX_FMT_RGB24, 320, 180};

// A prepared picture of `picture` that the pool has converted.
std::unique_ptr<CPreparedPicture> Converted(CConversionAhead& ahead, const AVFrame* picture)
{
    std::unique_ptr<CPreparedPicture> prepared = ahead.Prepare();
    prepared->Start(picture);
    EXPECT_TRUE(prepared->Started());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (prepared->Started() && !prepared->Converted() &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(prepared->Converted());
    return prepared;
}

// Tells `ahead`, through a converter's miss, that its readers convert to `target`.
void Teach(CConversionAhead& ahead, const AVFrame* picture, const ConversionTarget& target)
{
    std::unique_ptr<CPreparedPicture> first = ahead.Prepare();
    first->Start(picture); // no target known yet: nothing to start
    EXPECT_FALSE(first->Started());
    EXPECT_EQ(first->Take(picture, target), nullptr);
    EXPECT_TRUE(ahead.Target() == target);
}

TEST(ConversionAhead, ConvertsToWhatTheReaderAskedForAsTheConverterWould)
{
    CConversionAhead ahead;
    const AVFramePtr picture = DetailedPicture(1);
    Teach(ahead, picture.get(), kSmall);

    std::unique_ptr<CPreparedPicture> prepared = Converted(ahead, picture.get());
    const AVFramePtr converted = prepared->Take(picture.get(), kSmall);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->width, 640);
    EXPECT_EQ(converted->height, 360);
    EXPECT_EQ(Bytes(converted.get()), ScaledBySlices(picture.get(), kSmall));
    // Taken once.
    EXPECT_EQ(prepared->Take(picture.get(), kSmall), nullptr);
}

TEST(ConversionAhead, OtherPixelsOrAnotherTargetAreConvertedByTheReader)
{
    CConversionAhead ahead;
    const AVFramePtr picture = DetailedPicture(2);
    Teach(ahead, picture.get(), kSmall);

    // The same content in other buffers is not the picture that was converted, nor is one whose
    // colour marks changed (they change the conversion).
    const AVFramePtr copy = DetailedPicture(2);
    AVFramePtr marked = RefAVFrame(picture.get());
    marked->color_range = AVCOL_RANGE_JPEG;
    std::unique_ptr<CPreparedPicture> prepared = Converted(ahead, picture.get());
    EXPECT_EQ(prepared->Take(copy.get(), kSmall), nullptr);
    EXPECT_EQ(prepared->Take(marked.get(), kSmall), nullptr);
    EXPECT_NE(prepared->Take(picture.get(), kSmall), nullptr) << "it was ready all along";

    // Another target is not served, and becomes the target of the next pictures.
    prepared = Converted(ahead, picture.get());
    EXPECT_EQ(prepared->Take(picture.get(), kOther), nullptr);
    EXPECT_TRUE(ahead.Target() == kOther);
    prepared = Converted(ahead, picture.get());
    const AVFramePtr other = prepared->Take(picture.get(), kOther);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->format, AV_PIX_FMT_RGB24);
    EXPECT_EQ(Bytes(other.get()), ScaledBySlices(picture.get(), kOther));
}

TEST(ConversionAhead, StopsWhenNobodyAsksForWhatItConverts)
{
    CConversionAhead ahead;
    const AVFramePtr picture = DetailedPicture(5);
    Teach(ahead, picture.get(), kSmall);
    // Now and then a picture nobody asks for (a frame the rate change drops) is no reason.
    for (int i = 0; i <= 3 * CConversionAhead::kUnusedLimit; ++i) // the last one is taken
    {
        std::unique_ptr<CPreparedPicture> prepared = Converted(ahead, picture.get());
        if (i % 4 == 0)
        {
            EXPECT_NE(prepared->Take(picture.get(), kSmall), nullptr);
        }
    }
    EXPECT_TRUE(ahead.Target() == kSmall);
    // A run of them (a clip that needs no conversion) stops it.
    for (int i = 0; i < CConversionAhead::kUnusedLimit; ++i)
    {
        EXPECT_TRUE(ahead.Target() == kSmall) << i;
        Converted(ahead, picture.get());
    }
    EXPECT_TRUE(ahead.Target() == ConversionTarget{});
    std::unique_ptr<CPreparedPicture> prepared = ahead.Prepare();
    prepared->Start(picture.get());
    EXPECT_FALSE(prepared->Started());
    // Until a converter asks again.
    EXPECT_EQ(prepared->Take(picture.get(), kSmall), nullptr);
    EXPECT_TRUE(Converted(ahead, picture.get())->Take(picture.get(), kSmall) != nullptr);
}

TEST(ConversionAhead, PicturesAlreadyOfTheTargetAreLeftAsTheyAre)
{
    CConversionAhead ahead;
    const AVFramePtr picture = DetailedPicture(6);
    Teach(ahead, picture.get(), kSmall);
    // A clip of the timeline's own size and format: the converter hands its pictures on, so
    // converting them would be work for nobody; nor do they stop the conversions of the next
    // clip that needs them.
    const AVFramePtr small =
        MakePicture(AV_PIX_FMT_YUV420P, 640, 360,
                    [](int plane, int x, int y) { return static_cast<uint8_t>(plane + x + y); });
    for (int i = 0; i < 2 * CConversionAhead::kUnusedLimit; ++i)
    {
        std::unique_ptr<CPreparedPicture> prepared = ahead.Prepare();
        prepared->Start(small.get());
        EXPECT_FALSE(prepared->Started()) << i;
    }
    EXPECT_EQ(av_buffer_get_ref_count(small->buf[0]), 1);
    EXPECT_TRUE(ahead.Target() == kSmall);
    EXPECT_NE(Converted(ahead, picture.get())->Take(picture.get(), kSmall), nullptr);
}

TEST(ConversionAhead, StartedPicturesAreNotWritableUntilReleased)
{
    CConversionAhead ahead;
    Teach(ahead, DetailedPicture(3).get(), kSmall);
    CAVVideoFrame frame(DetailedPicture(3));
    ASSERT_TRUE(frame.IsWritable());
    {
        std::unique_ptr<CPreparedPicture> prepared = ahead.Prepare();
        prepared->Start(frame.av());
        // Nobody may write into pixels being converted.
        EXPECT_FALSE(frame.IsWritable());
    }
    EXPECT_TRUE(frame.IsWritable());
}

TEST(ConversionAhead, ReleasedWhileWaitingOrConvertingLeavesNothingBehind)
{
    CConversionAhead ahead;
    const AVFramePtr picture = DetailedPicture(4);
    Teach(ahead, picture.get(), kSmall);
    // More than the pool converts at once: some wait, some run, some are done when released.
    for (int round = 0; round < 4; ++round)
    {
        std::vector<std::unique_ptr<CPreparedPicture>> prepared;
        for (int i = 0; i < 24; ++i)
        {
            prepared.push_back(ahead.Prepare());
            prepared.back()->Start(picture.get());
        }
        // Whatever state each is in, taking one is served or refused, never a stale picture.
        if (round % 2 == 1)
        {
            const AVFramePtr taken = prepared[round]->Take(picture.get(), kSmall);
            if (taken)
            {
                EXPECT_EQ(Bytes(taken.get()), ScaledBySlices(picture.get(), kSmall));
            }
        }
    }
    // Every reference the pool's pictures took is gone.
    EXPECT_EQ(av_buffer_get_ref_count(picture->buf[0]), 1);
}

} // namespace
