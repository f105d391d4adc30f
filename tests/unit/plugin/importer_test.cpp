// The importer: its fixed answers, the movie it describes, and its error reporting.
#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/cliprow_importer.h"
#include "unit/plugin/host_double.h"
#include "unit/support/thread_error_probe.h"

namespace cliprow_test
{
namespace
{

using Zentro::AVMovieInfo;
using Zentro::AVStreamInfo;
using Zentro::CCliprowImporter;
using Zentro::CCliprowTimeLine;
using Zentro::ICliprowTimeLine;
using Zentro::IUpdateCRAVSource;

// Each test gets its own importer on a counting host double. `edit` and `timeline` are two views
// of the importer's one timeline: tests change it through the interface, then read it back through
// the concrete class or through the movie description.
class ImporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        importer = new CCliprowImporter(&host);
        // QueryInterface returns a void pointer, so this cast must name exactly the requested
        // interface. Going from there to the concrete class is a separate static_cast, which can
        // adjust the address.
        edit = static_cast<ICliprowTimeLine*>(importer->QueryInterface("ICliprowTimeLine"));
        ASSERT_NE(edit, nullptr);
        timeline = static_cast<CCliprowTimeLine*>(edit);
        // Seeding comes last, so a test that still finds the seed knows that none of its own calls
        // recorded an error.
        SeedThreadError();
    }
    void TearDown() override
    {
        // The importer is disposed of through Release, not delete. The host's call count is read
        // afterwards so that calls made while releasing count too.
        importer->Release();
        EXPECT_EQ(host.calls, 0) << "the importer asked the host for something";
    }

    // Appends an item through the editing interface with the given source properties.
    Zentro::TimeLineItem& AddItem(uint32_t width, uint32_t height, uint64_t rate,
                                  uint32_t length = 0)
    {
        // With start 0 and end 0xFFFFFFFF the item is not trimmed, so it counts with the full
        // source length given below.
        const int32_t index = edit->InsertItem(-1, "clip.mp4", nullptr, 0, 0xFFFFFFFFu, 0, 0);
        // Fields left at zero mean the source does not know them. Items made here carry no audio
        // format and so never supply one.
        Zentro::SourceInfo info = {};
        info.org_width = width;
        info.org_height = height;
        info.org_framerate = rate;
        info.org_duration = length;
        // A marker value: the default aspect is 0, so 77 in a stream shows that it was taken from
        // an item.
        info.org_aspect = 77;
        EXPECT_TRUE(edit->SetItemSourceInfo(index, &info));
        return *timeline->items[static_cast<size_t>(index)];
    }

    // Rebuilds the description on each call, so edits made just before are visible. The reference
    // points into the importer's own record and should be read before the next call. EXPECT is
    // used because ASSERT needs a function returning void.
    const AVStreamInfo& Stream(uint32_t index)
    {
        AVMovieInfo* movie = importer->GetMovieInfo(0);
        EXPECT_NE(movie, nullptr);
        EXPECT_LT(index, movie->stream_count);
        return movie->streams[index];
    }

    NullHost host;
    Zentro::IAVImporter* importer = nullptr;
    ICliprowTimeLine* edit = nullptr;
    CCliprowTimeLine* timeline = nullptr;
};

// With no items and no settings, each value falls back to its default: 640 x 480 at 30/1 frames
// per second, and 44100 Hz stereo.
TEST_F(ImporterTest, DescribesAnEmptyTimelineWithTheDefaults)
{
    const AVMovieInfo* movie = importer->GetMovieInfo(0);
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->format_name, "crix");
    EXPECT_EQ(movie->movie_id, 0);
    EXPECT_EQ(movie->text0, nullptr);
    EXPECT_EQ(movie->list2_count, 0u);
    EXPECT_EQ(movie->list2, nullptr);
    EXPECT_EQ(movie->list3, nullptr);
    ASSERT_EQ(movie->stream_count, 2u);

    const AVStreamInfo& video = movie->streams[0];
    EXPECT_EQ(video.kind, 1u);
    EXPECT_EQ(video.id, 0);
    EXPECT_STREQ(video.codec_name, "rawvideo");
    EXPECT_EQ(video.width, 640u);
    EXPECT_EQ(video.height, 480u);
    EXPECT_EQ(video.rate_den, 1u);
    EXPECT_EQ(video.rate_num, 30u);
    EXPECT_EQ(video.aspect, 0u);
    EXPECT_EQ(video.duration, 0.0);
    EXPECT_EQ(video.sample_rate, 0u);

    const AVStreamInfo& audio = movie->streams[1];
    EXPECT_EQ(audio.kind, 2u);
    EXPECT_EQ(audio.id, 1);
    EXPECT_EQ(audio.codec_name, nullptr);
    EXPECT_EQ(audio.sample_rate, 44100u);
    EXPECT_EQ(audio.channels, 2u);
    EXPECT_EQ(audio.width, 0u);
    EXPECT_EQ(audio.duration, 0.0);
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(ImporterTest, FixedAnswers)
{
    const Zentro::AVImporterInfo* info = importer->GetImporterInfo();
    ASSERT_NE(info, nullptr);
    // The record's own size: 20 bytes on the 32-bit layout, larger where pointers are.
    EXPECT_EQ(info->size, sizeof(Zentro::AVImporterInfo));
    // Five 4-byte fields make 20 bytes on a 32-bit build; the name pointer makes the record larger
    // on 64-bit builds.
    if (sizeof(void*) == 4)
    {
        EXPECT_EQ(info->size, 20u);
    }
    EXPECT_STREQ(info->name, "CliprowImporter");
    EXPECT_EQ(info->word8, 0x01000000u);
    EXPECT_EQ(info->word12, 0x11u);
    EXPECT_EQ(info->word16, 0u);
    // Compares addresses, not contents: repeated calls must hand out the same record.
    EXPECT_EQ(importer->GetImporterInfo(), info);
    EXPECT_EQ(importer->GetMovieCount(), 1u);
    EXPECT_FALSE(importer->QueryFeature());
    EXPECT_TRUE(ThreadErrorIsSeed());
}

// Each refusal overwrites the thread's previous error, so the checks must directly follow the call
// they belong to.
TEST_F(ImporterTest, RefusedOperationsRecordTheirCodeAndMessage)
{
    EXPECT_EQ(importer->GetMovieInfo(1), nullptr);
    EXPECT_EQ(ThreadError().code, 10021000u);
    EXPECT_EQ(ThreadError().message, "Bad movie index");
    EXPECT_EQ(importer->GetMovieCount(), 1u);
    // As a signed number this index would be -1 and would pass a plain "less than 1" test, so it
    // checks that the index is compared unsigned.
    EXPECT_EQ(importer->GetMovieInfo(0xFFFFFFFFu), nullptr);

    EXPECT_FALSE(importer->OpenOther(&host));
    EXPECT_EQ(ThreadError().code, 10021009u);
    EXPECT_EQ(ThreadError().message, "Not implement");

    // Shares its code with OpenOther, but the message names the interface that was asked for
    // instead of the general text.
    EXPECT_EQ(importer->CreateCompressedSource(0, 0, 0), nullptr);
    EXPECT_EQ(ThreadError().code, 10021009u);
    EXPECT_EQ(ThreadError().message, "IAVCompressedSource");
    EXPECT_EQ(ThreadError().file, "CliprowImporter");

    // A later success leaves the last failure in place.
    ASSERT_NE(importer->GetMovieInfo(0), nullptr);
    EXPECT_EQ(ThreadError().message, "IAVCompressedSource");
}

TEST_F(ImporterTest, QueryInterfaceAnswersTwoExactNames)
{
    EXPECT_EQ(importer->QueryInterface("ICliprowTimeLine"), static_cast<void*>(edit));
    auto* update = static_cast<IUpdateCRAVSource*>(importer->QueryInterface("IUpdateCRAVSource"));
    ASSERT_NE(update, nullptr);
    // The returned pointer must already be adjusted to this base of the importer, because the
    // caller's cast from void* adjusts nothing.
    EXPECT_EQ(update, static_cast<IUpdateCRAVSource*>(static_cast<CCliprowImporter*>(importer)));
    EXPECT_TRUE(ThreadErrorIsSeed());

    // Near misses such as another case or a trailing space must fail: the whole name is compared,
    // case included.
    for (const char* name :
         {"IAVImporter", "icliprowtimeline", "ICliprowTimeLine ", "", "IAVSource"})
    {
        // Seeded again for each name, so a code left by the previous round cannot satisfy the
        // checks.
        SeedThreadError();
        EXPECT_EQ(importer->QueryInterface(name), nullptr) << name;
        EXPECT_EQ(ThreadError().code, 10021009u) << name;
        EXPECT_EQ(ThreadError().message, name);
    }
    // A null name is told apart from an unknown one by its own code, 10021003 instead of 10021009.
    EXPECT_EQ(importer->QueryInterface(nullptr), nullptr);
    EXPECT_EQ(ThreadError().code, 10021003u);
    EXPECT_EQ(ThreadError().message, "Bad pointer");
}

TEST_F(ImporterTest, UpdateWithoutACurrentSourceIsABadPointer)
{
    auto* update = static_cast<IUpdateCRAVSource*>(importer->QueryInterface("IUpdateCRAVSource"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->Update(), nullptr);
    EXPECT_EQ(ThreadError().code, 10021003u);
    EXPECT_EQ(ThreadError().message, "Bad pointer");
}

TEST_F(ImporterTest, OpenNullClosesTheProjectAndSucceeds)
{
    AddItem(1920, 1080, Zentro::PackFrameRate(1, 25), 4000);
    ASSERT_TRUE(edit->SetMode(2));
    ASSERT_TRUE(edit->SetFrameRate(50.0));
    // Builds a description of the filled timeline first, so anything stale in it would show after
    // the Open below.
    ASSERT_NE(importer->GetMovieInfo(0), nullptr);

    EXPECT_TRUE(importer->Open(nullptr));
    EXPECT_EQ(edit->GetItemCount(), 0);
    EXPECT_EQ(edit->GetMode(), 0);
    EXPECT_EQ(timeline->fps, 0.0);
    const AVMovieInfo* movie = importer->GetMovieInfo(0);
    ASSERT_NE(movie, nullptr);
    // Two streams show that mode 0 is back, as mode 2 would give one. The duration would be 4.0 if
    // the 4000 ms item had survived.
    EXPECT_EQ(movie->stream_count, 2u);
    EXPECT_EQ(movie->streams[0].duration, 0.0);
    EXPECT_TRUE(ThreadErrorIsSeed());
}

TEST_F(ImporterTest, CloseResetsTheDescriptionAndClearsTheTimeline)
{
    AddItem(320, 240, Zentro::PackFrameRate(1, 25), 4000);
    ASSERT_NE(importer->GetMovieInfo(0), nullptr);
    importer->Close();
    EXPECT_EQ(edit->GetItemCount(), 0);
    importer->Close(); // twice is harmless
    EXPECT_EQ(Stream(0).width, 640u);
}

// Open returns true even though the project cannot be read, so only the thread's error tells the
// caller. The earlier item is gone as well: the old project does not survive a failed read.
TEST_F(ImporterTest, OpenOfAMissingProjectSucceedsWithTheReadersError)
{
    AddItem(320, 240, Zentro::PackFrameRate(1, 25), 4000);
    EXPECT_TRUE(importer->Open("/nonexistent/dir/project.crix"));
    EXPECT_EQ(edit->GetItemCount(), 0);
    EXPECT_EQ(ThreadError().code, 10021017u);
    EXPECT_EQ(ThreadError().message, "Bad crix file");
}

TEST_F(ImporterTest, StreamsFollowTheMode)
{
    struct Case
    {
        int32_t mode;
        std::vector<std::pair<uint32_t, int32_t>> streams; // kind, id
    };
    // Mode 0 gives video and audio, 1 video only and 2 audio only. The id is the position in the
    // list, not tied to the kind: audio has id 1 in mode 0 but 0 in mode 2.
    const Case cases[] = {
        {0, {{1, 0}, {2, 1}}},
        {1, {{1, 0}}},
        {2, {{2, 0}}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(edit->SetMode(c.mode));
        const AVMovieInfo* movie = importer->GetMovieInfo(0);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(movie->stream_count, c.streams.size()) << "mode " << c.mode;
        for (size_t i = 0; i < c.streams.size(); ++i)
        {
            EXPECT_EQ(movie->streams[i].kind, c.streams[i].first) << "mode " << c.mode;
            EXPECT_EQ(movie->streams[i].id, c.streams[i].second) << "mode " << c.mode;
        }
        if (c.mode == 2)
        {
            EXPECT_EQ(movie->streams[0].codec_name, nullptr);
            EXPECT_EQ(movie->streams[0].sample_rate, 44100u);
        }
    }
}

TEST_F(ImporterTest, FrameRateFromTheSettingsOrTheFirstSizedItem)
{
    AddItem(0, 1080, Zentro::PackFrameRate(1, 60)); // no width: not the reference
    AddItem(1280, 720, Zentro::PackFrameRate(1001, 24000));
    struct Case
    {
        double fps;
        uint32_t den;
        uint32_t num;
    };
    // A set rate is expressed over 1001 and rounded: 25 x 1001 = 25025, and 29.97 x 1001 =
    // 29999.97 becomes 30000, where truncation would give 29999. A rate of 0.0 means not set, so
    // the second item's 1001/24000 is used.
    const Case cases[] = {
        {25.0, 1001, 25025}, {29.97, 1001, 30000},  {23.976, 1001, 24000},
        {0.0, 1001, 24000},  {160.0, 1001, 160160},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(edit->SetFrameRate(c.fps));
        const AVStreamInfo& video = Stream(0);
        EXPECT_EQ(video.rate_den, c.den) << c.fps;
        EXPECT_EQ(video.rate_num, c.num) << c.fps;
    }
}

// 60000 + 30500 ms gives 90.5 seconds; counting the missing source would give 100.5. The items
// have no picture size, so length does not depend on one. 90.5 is exact in binary, which allows a
// plain equality check.
TEST_F(ImporterTest, DurationSumsPlayableItemsOnly)
{
    AddItem(0, 0, 0, 60000);
    AddItem(0, 0, 0, 30500);
    AddItem(0, 0, 0, 10000).source_missing = true;
    EXPECT_EQ(Stream(0).duration, 90.5);
    EXPECT_EQ(Stream(1).duration, 90.5);
    ASSERT_TRUE(edit->SetMode(2));
    EXPECT_EQ(Stream(0).duration, 90.5);
}

// One row: timeline settings, the first item's source size and margins, then the expected video
// stream. Margins are listed left, right, top, bottom, unlike the setters, which take left, top,
// right, bottom.
struct SizeCase
{
    const char* name;
    uint16_t timeline_width, timeline_height;
    double fps;
    uint32_t org_width, org_height;
    uint16_t crop_left, crop_right, crop_top, crop_bottom;
    uint16_t pad_left, pad_right, pad_top, pad_bottom;
    uint32_t width, height, den, num, aspect;
};

// Crops are subtracted and pads added: 1920 - 8 - 8 = 1904 and 1080 + 20 + 20 = 1120. A result of
// zero or below, such as 100 - 50 - 50 or 100 - 900, gives the default size and rate but keeps the
// item's aspect. A timeline size counts only when both sides are set, and then the item's margins
// are not applied.
const SizeCase kSizeCases[] = {
    {"margins", 0, 0, 0.0, 1920, 1080, 8, 8, 0, 0, 0, 0, 20, 20, 1904, 1120, 1001, 30000, 77},
    {"settings win", 720, 576, 25.0, 1920, 1080, 8, 8, 0, 0, 0, 0, 0, 0, 720, 576, 1001, 25025, 0},
    {"size set, rate from item", 720, 576, 0.0, 1920, 1080, 0, 0, 0, 0, 0, 0, 0, 0, 720, 576, 1001,
     30000, 77},
    {"half a size set", 720, 0, 25.0, 1920, 1080, 0, 0, 0, 0, 0, 0, 0, 0, 1920, 1080, 1001, 25025,
     77},
    {"no item knows its size", 0, 0, 0.0, 1920, 0, 100, 100, 100, 100, 9, 9, 9, 9, 640, 480, 1, 30,
     0},
    {"margins leave no width", 0, 0, 0.0, 100, 100, 50, 50, 0, 0, 0, 0, 0, 0, 640, 480, 1, 30, 77},
    {"margins leave no height", 0, 0, 0.0, 100, 100, 0, 0, 60, 40, 0, 0, 0, 0, 640, 480, 1, 30, 77},
    {"margins larger than the picture", 0, 0, 0.0, 100, 100, 900, 0, 0, 0, 0, 0, 0, 0, 640, 480, 1,
     30, 77},
    {"padding only", 0, 0, 0.0, 100, 50, 0, 0, 0, 0, 1, 2, 3, 4, 103, 57, 1001, 30000, 77},
};

TEST_F(ImporterTest, FrameSizeFromTheSettingsOrTheReferenceItem)
{
    for (const SizeCase& c : kSizeCases)
    {
        // Starting empty makes the item added next index 0, which the crop and pad calls rely on.
        timeline->Clear();
        ASSERT_TRUE(edit->SetVideoFormat(c.timeline_width, c.timeline_height, -1));
        ASSERT_TRUE(edit->SetFrameRate(c.fps));
        AddItem(c.org_width, c.org_height, Zentro::PackFrameRate(1001, 30000));
        ASSERT_TRUE(edit->SetItemCrop(0, c.crop_left, c.crop_top, c.crop_right, c.crop_bottom));
        ASSERT_TRUE(edit->SetItemPad(0, c.pad_left, c.pad_top, c.pad_right, c.pad_bottom));
        // A later item with a size is never the reference while the first one has one.
        AddItem(4000, 3000, Zentro::PackFrameRate(1, 99));
        // A first item without a height cannot be the reference, so the 4000 x 3000 item would
        // take its place. Removing it leaves no item with a size.
        if (c.org_height == 0)
            timeline->items.pop_back();

        const AVStreamInfo& video = Stream(0);
        EXPECT_EQ(video.width, c.width) << c.name;
        EXPECT_EQ(video.height, c.height) << c.name;
        EXPECT_EQ(video.rate_den, c.den) << c.name;
        EXPECT_EQ(video.rate_num, c.num) << c.name;
        EXPECT_EQ(video.aspect, c.aspect) << c.name;
    }
}

// Rate and channels are taken as a pair from one place: the settings if both are set, else the
// first item that knows both, else the defaults. Item 0 knows only its rate, so its 22050 never
// appears.
TEST_F(ImporterTest, AudioFormatFromTheSettingsTheFirstKnowingItemOrDefaults)
{
    Zentro::SourceInfo only_rate = {};
    only_rate.org_samplerate = 22050;
    Zentro::SourceInfo full = {};
    full.org_samplerate = 48000;
    full.org_channels = 6;
    edit->InsertItem(-1, "a", nullptr, 0, 0xFFFFFFFFu, 0, 0);
    edit->InsertItem(-1, "b", nullptr, 0, 0xFFFFFFFFu, 0, 0);
    ASSERT_TRUE(edit->SetItemSourceInfo(0, &only_rate));
    EXPECT_EQ(Stream(1).sample_rate, 44100u);
    EXPECT_EQ(Stream(1).channels, 2u);

    ASSERT_TRUE(edit->SetItemSourceInfo(1, &full));
    EXPECT_EQ(Stream(1).sample_rate, 48000u);
    EXPECT_EQ(Stream(1).channels, 6u);

    ASSERT_TRUE(edit->SetAudioFormat(32000, 0, 1, 0)); // half set: still the item's
    EXPECT_EQ(Stream(1).sample_rate, 48000u);
    ASSERT_TRUE(edit->SetAudioFormat(32000, 1, 1, 0));
    EXPECT_EQ(Stream(1).sample_rate, 32000u);
    EXPECT_EQ(Stream(1).channels, 1u);
}

TEST_F(ImporterTest, TheDescriptionFollowsEditsAtEachCall)
{
    const AVMovieInfo* first = importer->GetMovieInfo(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->streams[0].width, 640u);
    AddItem(800, 600, Zentro::PackFrameRate(1, 25), 2000);
    const AVMovieInfo* second = importer->GetMovieInfo(0);
    // Because the record is reused, `first` now shows the new values too; a caller that needs the
    // old ones must copy them before asking again.
    ASSERT_EQ(second, first); // the importer's own record, rebuilt
    EXPECT_EQ(second->streams[0].width, 800u);
    EXPECT_EQ(second->streams[0].duration, 2.0);
}

// Each thread has its own importer and error object; failures on one never show on the other.
TEST(ImporterThreads, ErrorsStayWithTheirThread)
{
    constexpr int kRounds = 2000;
    // Holds the threads back until all three have been started, so that their loops overlap.
    std::atomic<bool> start{false};
    std::atomic<int> mismatches{0};

    // Checks the call's result first and the error after it, on the same thread, since the error
    // object belongs to the calling thread. Differences are counted in an atomic and judged once,
    // after the joins.
    const auto failing = [&](uint32_t bad_index)
    {
        NullHost host;
        CCliprowImporter* importer = new CCliprowImporter(&host);
        while (!start)
            std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i)
        {
            if (importer->GetMovieInfo(bad_index) != nullptr ||
                GetKeltoException()->GetCode() != 10021000u ||
                std::strcmp(GetKeltoException()->GetMessage(), "Bad movie index") != 0)
                ++mismatches;
        }
        importer->Release();
    };
    const auto naming = [&]
    {
        NullHost host;
        CCliprowImporter* importer = new CCliprowImporter(&host);
        while (!start)
            std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i)
        {
            // A new name each round means a message left from the round before counts as a
            // mismatch.
            const std::string name = "IOther" + std::to_string(i);
            if (importer->QueryInterface(name.c_str()) != nullptr ||
                GetKeltoException()->GetCode() != 10021009u ||
                name != GetKeltoException()->GetMessage())
                ++mismatches;
        }
        importer->Release();
    };
    const auto succeeding = [&]
    {
        NullHost host;
        CCliprowImporter* importer = new CCliprowImporter(&host);
        // Success does not reset the error, so it must start at 0. Any other code seen later would
        // have come from another thread's failures.
        GetKeltoException()->ClearError();
        while (!start)
            std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i)
        {
            if (importer->GetMovieInfo(0) == nullptr || GetKeltoException()->GetCode() != 0)
                ++mismatches;
        }
        importer->Release();
    };
    std::thread a(failing, 1u);
    std::thread b(naming);
    std::thread c(succeeding);
    start = true;
    // The lambdas capture locals of this test by reference, so all threads must finish before it
    // returns.
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace cliprow_test
