// The built host library as a program that embeds it sees it: loaded by path, entered through
// its three entry points and exporting nothing else; and crix, which carries the host's code
// itself, does not load the library beside it (its state would then be there twice).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/library_symbols.h"
#include "zentro/host.h"
#include "zentro/importer.h"
#include "zentro/interfaces.h"
#include "zentro/kglobal.h"

namespace
{

const std::string kHostLibrary = std::string(CLIPROW_LIB_DIR) + "/libcliprowhost.so";

struct LibraryClose
{
    void operator()(void* handle) const { dlclose(handle); }
};

class HostLibrary : public ::testing::Test
{
protected:
    using CreateFn = Zentro::IAVHost* (*)();
    using SetFn = bool (*)(Zentro::IAVHost*, const char*, const char*);
    using DestroyFn = void (*)(Zentro::IAVHost*);

    void SetUp() override
    {
        library_.reset(dlopen(kHostLibrary.c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_NE(library_, nullptr) << dlerror();
        create_ = reinterpret_cast<CreateFn>(dlsym(library_.get(), "CreateReferenceHost"));
        set_ = reinterpret_cast<SetFn>(dlsym(library_.get(), "SetReferenceHostSetting"));
        destroy_ = reinterpret_cast<DestroyFn>(dlsym(library_.get(), "DestroyReferenceHost"));
        ASSERT_NE(create_, nullptr);
        ASSERT_NE(set_, nullptr);
        ASSERT_NE(destroy_, nullptr);
    }

    std::unique_ptr<void, LibraryClose> library_;
    CreateFn create_ = nullptr;
    SetFn set_ = nullptr;
    DestroyFn destroy_ = nullptr;
};

// A setting set through the entry point reads back through the host, and the plug-in that
// plays .crix clips is found beside the library.
TEST_F(HostLibrary, EntryPointsMakeAHostThatFindsThePlugin)
{
    Zentro::IAVHost* host = create_();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(set_(nullptr, "mkvFontConfigPath", "/etc/fonts/fonts.conf"));
    ASSERT_TRUE(set_(host, "mkvFontConfigPath", "/etc/fonts/fonts.conf"));
    char value[64] = {};
    uint32_t length = sizeof value;
    ASSERT_TRUE(host->GetSetting("mkvFontConfigPath", value, &length));
    EXPECT_STREQ(value, "/etc/fonts/fonts.conf");

    GetKeltoException()->ClearError();
    Zentro::IAVImporter* importer = host->CreateImporterByName("CliprowImporter");
    ASSERT_NE(importer, nullptr) << GetKeltoException()->GetMessage();
    ASSERT_NE(importer->GetImporterInfo(), nullptr);
    EXPECT_STREQ(importer->GetImporterInfo()->name, "CliprowImporter");
    importer->Release();
    destroy_(host);
}

TEST(HostLibraryExports, OnlyTheEntryPointsAreExported)
{
    std::string error;
    const std::vector<std::string> names =
        IntegrationSupport::ExportedSymbols(kHostLibrary, &error);
    EXPECT_TRUE(error.empty()) << error;
    const std::vector<std::string> expected = {"CreateReferenceHost", "DestroyReferenceHost",
                                               "SetReferenceHostSetting"};
    EXPECT_EQ(names, expected);
}

TEST(HostLibraryExports, CrixDoesNotLoadTheHostLibrary)
{
    std::string error;
    const std::vector<std::string> needed =
        IntegrationSupport::NeededLibraries(std::string(CLIPROW_BIN_DIR) + "/crix", &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libzentro.so.0"), needed.end());
    for (const std::string& name : needed)
        EXPECT_EQ(name.rfind("libcliprowhost", 0), std::string::npos) << name;
}

} // namespace
