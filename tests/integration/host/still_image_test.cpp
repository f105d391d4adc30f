// Still pictures: repeated at the frame duration up to the length set through the properties.
#include <gtest/gtest.h>

#include "support/frame_log.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"
#include "zentro/error_codes.h"

using namespace IntegrationSupport;

namespace
{

// Opens still pictures by naming ImageImporter and checks the frames their source makes up from
// one picture. OpenStill records a failure for anything unexpected but still returns the source,
// possibly null, so each test asserts it before use. PropertiesOf then gives access to the length
// and the frame duration, which the tests set before they read or seek.
SourcePtr OpenStill(Zentro::IAVHost* host, const char* still)
{
    int32_t first = 0, video = 0, audio = 0;
    Zentro::AVMovieInfo* movie = nullptr;
    SourcePtr source(host->OpenSource(MediaFile(still).c_str(), "ImageImporter", &first, &video,
                                      &audio, &movie));
    EXPECT_TRUE(source) << ErrorMessage();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(video, 0);
    EXPECT_EQ(audio, -1);
    EXPECT_TRUE(movie && movie->stream_count == 1);
    return source;
}

// The still source's property set (2: length, 3: frame duration, in ms), or null.
Zentro::IAVSourcePropertySet* PropertiesOf(Zentro::IAVSource* source)
{
    // The interface is looked up by name, so the cast is right only while the string and the type
    // belong together. Null stays null through the cast.
    return static_cast<Zentro::IAVSourcePropertySet*>(
        source->QueryInterface("IAVSourceSetProperty"));
}

TEST(StillImageTest, RepeatsThePictureUpToTheLength)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    // The frame count is the length divided by the frame duration, rounded up, and the last frame
    // is shortened to fit. A length of 1000 with frames of 300 gives frames at 0, 300, 600 and
    // 900, the last lasting 100. A length of 90 with frames of 100 gives a single frame of 90.
    const struct
    {
        int32_t length;
        int32_t frame;
        size_t frames;
        uint32_t last_duration;
    } cases[] = {{1000, 40, 25, 40}, {1000, 300, 4, 100}, {90, 100, 1, 90}, {5, 1, 5, 1}};
    for (const char* still : TestMedia::StillFiles())
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(still) + " length " + std::to_string(c.length) + " frame " +
                         std::to_string(c.frame));
            SourcePtr source = OpenStill(host.get(), still);
            ASSERT_TRUE(source);
            Zentro::IAVSourcePropertySet* props = PropertiesOf(source.get());
            ASSERT_TRUE(props);
            ASSERT_TRUE(props->SetProperty(2, c.length));
            ASSERT_TRUE(props->SetProperty(3, c.frame));
            EXPECT_EQ(source->GetDuration(), static_cast<uint32_t>(c.length));
            const std::vector<FrameRecord> frames = ReadAll(source.get(), 0);
            // Fatal because frames.back() below needs at least one frame, which each expected
            // count guarantees.
            ASSERT_EQ(frames.size(), c.frames);
            for (size_t k = 0; k < frames.size(); ++k)
            {
                EXPECT_EQ(frames[k].time_ms, static_cast<int32_t>(k) * c.frame);
                EXPECT_EQ(frames[k].number, TestMedia::kStillFrameNumber);
                EXPECT_EQ(frames[k].picture_hash, frames[0].picture_hash);
            }
            EXPECT_EQ(frames.back().duration_ms, c.last_duration);
            EXPECT_TRUE(source->IsEnd());
        }
}

TEST(StillImageTest, SeekGoesToTheFirstFrameAtOrAfterTheTime)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    // length 0: none set, the picture comes for as long as it is read.
    for (const int32_t length : {0, 5000})
    {
        SCOPED_TRACE("length " + std::to_string(length));
        SourcePtr source = OpenStill(host.get(), TestMedia::kStillPng);
        ASSERT_TRUE(source);
        Zentro::IAVSourcePropertySet* props = PropertiesOf(source.get());
        ASSERT_TRUE(props);
        ASSERT_TRUE(props->SetProperty(3, 100));
        // A length of 0 is not passed on, since the source refuses it as a property value, as the
        // last test shows.
        if (length > 0)
        {
            ASSERT_TRUE(props->SetProperty(2, length));
        }
        // Holds in both rounds: without a length the source still reports 5000 ms, although
        // reading goes on past that.
        EXPECT_EQ(source->GetDuration(), 5000u);
        // With frames of 100 ms, a seek to 1 finds the frame at 100. A seek to 4901 would find the
        // one at 5000, which a length of 5000 no longer includes, so nothing is left; without a
        // length it is delivered.
        const struct
        {
            uint32_t seek;
            int32_t first_time; // -1: nothing left
            int32_t endless_first_time;
        } cases[] = {{0, 0, 0},          {1, 100, 100},    {100, 100, 100},       {4901, -1, 5000},
                     {4900, 4900, 4900}, {7000, -1, 7000}, {3600000, -1, 3600000}};
        // One source serves all cases, so the seek to 4900 also shows that reading works again
        // after the seek to 4901 found nothing.
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.seek);
            ASSERT_TRUE(source->Seek(c.seek));
            // The position is the time asked for, not that of the frame found: after a seek to 1
            // it is 1, not 100.
            EXPECT_EQ(source->GetPosition(), c.seek);
            const int32_t want = length > 0 ? c.first_time : c.endless_first_time;
            FrameRecord r;
            const bool got = ReadOne(source.get(), Zentro::kStreamVideo, &r);
            ASSERT_EQ(got, want >= 0);
            if (got)
            {
                EXPECT_EQ(r.time_ms, want);
                EXPECT_EQ(r.number, TestMedia::kStillFrameNumber);
            }
        }
    }
}

TEST(StillImageTest, RefusesOtherPropertiesAndKinds)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    SourcePtr source = OpenStill(host.get(), TestMedia::kStillBmp);
    ASSERT_TRUE(source);
    Zentro::IAVSourcePropertySet* props = PropertiesOf(source.get());
    ASSERT_TRUE(props);
    EXPECT_EQ(source->QueryInterface("iavsourcesetproperty"), nullptr);
    // An unknown property, a length of zero and a negative frame duration. The first pair is
    // spelled out so that the compiler can deduce the type of the list.
    for (const auto& bad : {std::pair<int32_t, int32_t>{1, 5}, {2, 0}, {3, -40}})
    {
        ClearError();
        EXPECT_FALSE(props->SetProperty(bad.first, bad.second));
        EXPECT_EQ(ErrorCode(), Zentro::kErrHostUnsupported);
    }
    // Cleared again, so the code checked below must come from the audio read and not from the
    // refused properties.
    ClearError();
    FrameRecord r;
    EXPECT_FALSE(ReadOne(source.get(), Zentro::kStreamAudio, &r));
    EXPECT_EQ(ErrorCode(), Zentro::kErrHostNoStream);
}

} // namespace
