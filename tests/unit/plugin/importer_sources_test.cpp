// The importer hands out the composite sources: CreateSource and Update give sequential
// sources over the timeline's state at that moment, CreateSourceExt the extended one.
#include <gtest/gtest.h>

#include "composite/cliprow_av_source.h"
#include "composite/cliprow_av_source2.h"
#include "plugin/cliprow_importer.h"
#include "unit/composite/composite_test_support.h"
#include "unit/composite/ext_clip_double.h"

namespace cliprow_test
{
namespace
{

class ImporterSourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlaybackWorld();
        host.AddSource("a.mp4", AvClip(400));
        host.AddExtImporterForFile("a.mp4", ExtImporterScript{});
        importer = new Zentro::CCliprowImporter(&host);
        timeline = static_cast<Zentro::CCliprowTimeLine*>(
            static_cast<Zentro::ICliprowTimeLine*>(importer->QueryInterface("ICliprowTimeLine")));
        timeline->items.push_back(MakeItem("a.mp4?vstreamid=0", 0, 0xFFFFFFFFu, 400));
    }
    void TearDown() override
    {
        if (importer)
            importer->Release();
    }

    ExtHost host;
    Zentro::CCliprowImporter* importer = nullptr;
    Zentro::CCliprowTimeLine* timeline = nullptr;
};

TEST_F(ImporterSourcesTest, UpdateReplacesTheCurrentSourceWithOneOfTheEditedTimeline)
{
    Zentro::IAVSource* first = importer->CreateSource(0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<Zentro::CCliprowAVSource*>(first), nullptr);
    EXPECT_EQ(first->GetDuration(), 400u);
    const int32_t sources_before = Live().sources;

    timeline->items.push_back(MakeItem("a.mp4", 0, 0xFFFFFFFFu, 400));
    auto* update =
        static_cast<Zentro::IUpdateCRAVSource*>(importer->QueryInterface("IUpdateCRAVSource"));
    ASSERT_NE(update, nullptr);
    Zentro::IAVSource* second = update->Update();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetDuration(), 800u);
    EXPECT_EQ(Live().sources, sources_before);
    EXPECT_EQ(OfKind(ReadAll(second), Zentro::kStreamVideo).size(), 20u);
    second->Release();
}

// The host owns the sources: one it has released is no current source for Update, and a source
// outlives the importer that made it (ASan tells a touch of freed memory).
TEST_F(ImporterSourcesTest, UpdateAfterTheHostReleasedTheSourceIsABadPointer)
{
    auto* update =
        static_cast<Zentro::IUpdateCRAVSource*>(importer->QueryInterface("IUpdateCRAVSource"));
    ASSERT_NE(update, nullptr);
    Zentro::IAVSource* first = importer->CreateSource(0, 0, 0);
    ASSERT_NE(first, nullptr);
    first->Release();
    ClearThreadError();
    EXPECT_EQ(update->Update(), nullptr);
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrBadPointer);

    // A later source becomes current again; released after the importer, it still plays.
    Zentro::IAVSource* second = importer->CreateSource(0, 0, 0);
    ASSERT_NE(second, nullptr);
    Zentro::IAVSource* third = update->Update();
    ASSERT_NE(third, nullptr);
    importer->Release();
    importer = nullptr;
    EXPECT_EQ(OfKind(ReadAll(third), Zentro::kStreamVideo).size(), 10u);
    third->Release();
}

// A still as the host gives one: its picture every 40 ms for as long as it is read (8 s here),
// GetDuration answering the host's default length of a still (5 s).
SourceScript EndlessStill()
{
    SourceScript script;
    for (int32_t t = 0; t < 8000; t += 40)
        script.AddVideo(t, 500);
    script.duration = 5000;
    return script;
}

// Items the editing interface added to the timeline read, or trimmed there to their end, whose
// length nothing counted (no properties, media without a length of their own): the source made
// afterwards counts each through the host as reading the project does, so it plays what its
// source gives and the items after it keep the places that source reports. An item counted as
// holding nothing stays so; one whose source does not open holds nothing and leaves the error
// object as it was. Every source made from the edited timeline counts the same.
TEST_F(ImporterSourcesTest, SourcesMadeAfterEditsCountTheLengthsNothingCounted)
{
    host.AddSource("still.png", EndlessStill());
    host.AddSource("b.mp4", AvClip(600, 0, 40, 100));
    host.unknown_source_code = Zentro::kErrGeneral;
    timeline->items[0]->info.org_samplerate = 48000; // as probed
    // As read: a still its project trims to 3 s, and one whose source answered no length.
    timeline->items.push_back(MakeItem("still.png", 0, 3000, 3000));
    timeline->items.push_back(MakeItem("nothing.png", 0, 0xFFFFFFFFu, 0));
    for (size_t i = 1; i < timeline->items.size(); ++i)
        timeline->items[i]->info.org_duration = 0;
    auto* edit = static_cast<Zentro::ICliprowTimeLine*>(timeline);
    ASSERT_TRUE(edit->SetFrameRate(25.0));
    Zentro::IAVSource* first = importer->CreateSource(0, 0, 0);
    ASSERT_NE(first, nullptr);

    ASSERT_EQ(edit->InsertItem(1, "still.png", nullptr, 0, 0xFFFFFFFFu, 0, 0), 1);
    ASSERT_EQ(edit->InsertItem(2, "b.mp4", nullptr, 0, 0xFFFFFFFFu, 0, 0), 2);
    ASSERT_EQ(edit->InsertItem(3, "gone.png", nullptr, 0, 0xFFFFFFFFu, 0, 0), 3);
    ASSERT_TRUE(edit->SetItemTrim(4, 1000, 0xFFFFFFFFu, 0, 0));
    ClearThreadError();
    auto* update =
        static_cast<Zentro::IUpdateCRAVSource*>(importer->QueryInterface("IUpdateCRAVSource"));
    SourcePtr second(update->Update());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ThreadErrorCode(), 0u);
    // a.mp4, the added still and clip, the trimmed still's 4 s left of its 5.
    const uint32_t total = 400 + 5000 + 600 + 4000;
    EXPECT_EQ(second->GetDuration(), total);
    for (const auto& opened : host.open_calls)
        EXPECT_EQ(opened.description.find("nothing.png"), std::string::npos);

    const std::vector<Delivered> frames = ReadAll(second.get());
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
    std::vector<int32_t> slots;
    for (const Delivered& d : OfKind(frames, Zentro::kStreamVideo))
        slots.insert(slots.end(), d.repeat, d.feature);
    std::vector<int32_t> expected;
    for (int32_t k = 1; k <= 10; ++k)
        expected.push_back(k);
    expected.insert(expected.end(), 5000 / 40, 500);
    for (int32_t k = 101; k <= 115; ++k)
        expected.push_back(k);
    expected.insert(expected.end(), 4000 / 40, 500);
    EXPECT_EQ(slots, expected);
    // The stills' shares are silence; b.mp4's sound starts where its pictures do.
    uint64_t samples = 0;
    for (const Delivered& d : OfKind(frames, Zentro::kStreamAudio))
    {
        EXPECT_EQ(d.timestamp, static_cast<int64_t>(samples * 10000000 / 48000));
        if (samples == (400 + 5000) * 48u)
        {
            EXPECT_EQ(d.first_position, 0u) << "b.mp4's first sample";
        }
        samples += d.samples;
    }
    EXPECT_EQ(samples, total * 48u);

    // The pass-through source counts them too.
    SourcePtr ext(importer->CreateSourceExt(-2, nullptr, 0));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->GetDuration(), total);
}

TEST_F(ImporterSourcesTest, CreateSourceExtMakesThePassThroughSource)
{
    Zentro::IAVSource* ext = importer->CreateSourceExt(-2, nullptr, 0);
    ASSERT_NE(ext, nullptr);
    EXPECT_NE(ext->QueryInterface("avsourceextinterface"), nullptr);
    EXPECT_FALSE(ext->IsSeekable());
    ext->Release();

    // Without a playable item there is no extended source.
    timeline->items.clear();
    ClearThreadError();
    EXPECT_EQ(importer->CreateSourceExt(-2, nullptr, 0), nullptr);
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
}

} // namespace
} // namespace cliprow_test
