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
