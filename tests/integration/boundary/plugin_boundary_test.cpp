// The built plug-in library as a host sees it: loaded by path, entered through its one export,
// and exporting nothing else.
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/library_symbols.h"
#include "zentro/importer.h"
#include "zentro/kglobal.h"

namespace
{

// The slash in the path makes dlopen open exactly this file instead of searching the library
// directories.
const std::string kPluginPath = std::string(CLIPROW_LIB_DIR) + "/" + ZENTRO_PLUGIN_LIBRARY;

// Host services for an importer that is only asked about itself: nothing is available.
class EmptyHost final : public Zentro::IAVHost
{
public:
    void* Reserved0() override { return nullptr; }
    Zentro::IAVImporter* CreateImporterByName(const char*) override { return nullptr; }
    Zentro::IAVImporter* CreateImporterByFile(const char*) override { return nullptr; }
    void* Reserved3() override { return nullptr; }
    void* Reserved4() override { return nullptr; }
    void* Reserved5() override { return nullptr; }
    Zentro::IAVSource* OpenSource(const char*, const char*, int32_t*, int32_t*, int32_t*,
                                  Zentro::AVMovieInfo**) override
    {
        return nullptr;
    }
    void* Reserved7() override { return nullptr; }
    void* Reserved8() override { return nullptr; }
    Zentro::IAVVideoObject* CreateObject(const char*) override { return nullptr; }
    void* Reserved10() override { return nullptr; }
    void* Reserved11() override { return nullptr; }
    void* Reserved12() override { return nullptr; }
    void* Reserved13() override { return nullptr; }
    void* Reserved14() override { return nullptr; }
    void* Reserved15() override { return nullptr; }
    void* Reserved16() override { return nullptr; }
    void* Reserved17() override { return nullptr; }
    // Answers false and leaves the buffer and the length as they were, so an importer made with
    // this host has to fall back on its own defaults.
    bool GetSetting(const char*, char*, uint32_t*) override { return false; }
};

// unique_ptr calls this for a non-null handle only, so a failed dlopen leaves nothing to close.
struct LibraryClose
{
    void operator()(void* handle) const { dlclose(handle); }
};

// Loads the plug-in anew for each test and closes its handle when the fixture is destroyed. A test
// must release its importers before it ends, because their code lives in the library.
class PluginLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves undefined functions at once, so a missing one fails here with a
        // dlerror text and not in the middle of a test. RTLD_LOCAL keeps the plug-in's symbols out
        // of the global scope, so the factory is looked up through the handle.
        library_.reset(dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_NE(library_, nullptr) << dlerror();
        create_ = reinterpret_cast<CreateImporterFn>(dlsym(library_.get(), ZENTRO_PLUGIN_FACTORY));
        ASSERT_NE(create_, nullptr) << dlerror();
    }

    // The tests plant errors here and read back those the plug-in raises, which works only while
    // both sides reach the same error object.
    Zentro::IKeltoException& Error() { return *GetKeltoException(); }

    std::unique_ptr<void, LibraryClose> library_;
    CreateImporterFn create_ = nullptr;
    EmptyHost host_;
};

TEST_F(PluginLibrary, CreateImporterStartsFromAClearedErrorObject)
{
    // A stale error is planted first, so the zero code below shows that the factory cleared it.
    Error().SetError(4242, "earlier failure", 1, "test");
    Zentro::IAVImporter* importer = create_(&host_);
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(Error().GetCode(), 0u);
    EXPECT_STREQ(Error().GetMessage(), "");
    importer->Release();

    EXPECT_EQ(create_(nullptr), nullptr);
    EXPECT_EQ(Error().GetCode(), 10021003u);
    EXPECT_STREQ(Error().GetMessage(), "Bad pointer");
}

TEST_F(PluginLibrary, AnEmptyImporterDescribesTheDefaultMovie)
{
    Zentro::IAVImporter* importer = create_(&host_);
    ASSERT_NE(importer, nullptr);
    const Zentro::AVImporterInfo* info = importer->GetImporterInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, sizeof(Zentro::AVImporterInfo));
    EXPECT_STREQ(info->name, "CliprowImporter");
    EXPECT_EQ(importer->GetMovieCount(), 1u);

    // With no items and no settings the defaults apply: 640 x 480 video and 44100 Hz stereo audio.
    // The audio stream has id 1 here because the video stream comes before it.
    const Zentro::AVMovieInfo* movie = importer->GetMovieInfo(0);
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->format_name, "crix");
    ASSERT_EQ(movie->stream_count, 2u);
    EXPECT_EQ(movie->streams[0].kind, 1u);
    EXPECT_STREQ(movie->streams[0].codec_name, "rawvideo");
    EXPECT_EQ(movie->streams[0].width, 640u);
    EXPECT_EQ(movie->streams[0].height, 480u);
    EXPECT_EQ(movie->streams[0].rate_den, 1u);
    EXPECT_EQ(movie->streams[0].rate_num, 30u);
    EXPECT_EQ(movie->streams[1].kind, 2u);
    EXPECT_EQ(movie->streams[1].id, 1);
    EXPECT_EQ(movie->streams[1].sample_rate, 44100u);
    EXPECT_EQ(movie->streams[1].channels, 2u);
    EXPECT_EQ(Error().GetCode(), 0u);

    // The movie count is 1, so index 1 is the first one out of range.
    EXPECT_EQ(importer->GetMovieInfo(1), nullptr);
    EXPECT_EQ(Error().GetCode(), 10021000u);
    EXPECT_STREQ(Error().GetMessage(), "Bad movie index");

    EXPECT_EQ(importer->QueryInterface("IAVImporter"), nullptr);
    EXPECT_EQ(Error().GetCode(), 10021009u);
    EXPECT_STREQ(Error().GetMessage(), "IAVImporter");

    // The editing interface works across the boundary and shows in the next description.
    auto* timeline =
        static_cast<Zentro::ICliprowTimeLine*>(importer->QueryInterface("ICliprowTimeLine"));
    ASSERT_NE(timeline, nullptr);
    ASSERT_TRUE(timeline->SetMode(2));
    // The refused mode must leave mode 2 in force: the description fetched next still holds a
    // single audio stream, whose id is now 0.
    EXPECT_FALSE(timeline->SetMode(5));
    EXPECT_EQ(Error().GetCode(), 10021010u);
    EXPECT_STREQ(Error().GetMessage(), "Bad timeline mode");
    movie = importer->GetMovieInfo(0);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->stream_count, 1u);
    EXPECT_EQ(movie->streams[0].kind, 2u);
    EXPECT_EQ(movie->streams[0].id, 0);

    importer->Release();
}

TEST(PluginExports, OnlyCreateImporterIsExported)
{
    std::string error;
    // Comparing the whole list catches an extra export as well as a missing factory.
    const std::vector<std::string> names = IntegrationSupport::ExportedSymbols(kPluginPath, &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(names, std::vector<std::string>{ZENTRO_PLUGIN_FACTORY});
}

} // namespace
