// The operation tables as a host compiled elsewhere binds to them: every call goes through the
// table slot written down here, with the calling convention 32-bit Windows compilers give
// member functions, independently of the interface headers the plug-in is built with. A slot
// moved in a header makes these calls land on the wrong operation.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/cliprow_importer.h"
#include "unit/plugin/host_double.h"
#include "unit/support/thread_error_probe.h"

#if defined(_WIN32) && defined(__i386__)
#define TABLE_CALL __attribute__((thiscall))
#else
#define TABLE_CALL
#endif

namespace cliprow_test
{
namespace
{

// Calls operation `slot` of the table of `object`, passing the object first.
template <typename R, typename... A> R CallSlot(void* object, int slot, A... args)
{
    typedef R(TABLE_CALL * Operation)(void*, A...);
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Operation>(table[slot])(object, args...);
}

// Importer slots.
enum
{
    kQueryInterface = 0,
    kRelease = 1,
    kGetImporterInfo = 2,
    kOpen = 3,
    kGetMovieCount = 5,
    kGetMovieInfo = 6,
    kClose = 10,
};
// Timeline editing slots.
enum
{
    kSetMode = 2,
    kGetMode = 3,
    kGetVideoFormat = 5,
    kSetFrameRate = 6,
    kGetItemCount = 10,
    kInsertItem = 11,
    kRemoveItem = 17,
    kSetItemSoundScale = 19,
    kGetItemSoundScale = 20,
    kSetItemSubtitlePath = 39,
};

// The importer's record of itself as a host reads it: size, then the name.
struct ImporterInfoView
{
    uint32_t size;
    const char* name;
};

class TableOrderTest : public ::testing::Test
{
protected:
    void SetUp() override { importer_ = new Zentro::CCliprowImporter(&host_); }
    void TearDown() override
    {
        if (importer_)
            CallSlot<void>(importer_, kRelease);
    }

    void* Importer() { return static_cast<Zentro::IAVImporter*>(importer_); }

    NullHost host_;
    Zentro::CCliprowImporter* importer_ = nullptr;
};

TEST_F(TableOrderTest, ImporterSlots)
{
    const auto* info = CallSlot<const ImporterInfoView*>(Importer(), kGetImporterInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "CliprowImporter");
    EXPECT_EQ(info->size, sizeof(Zentro::AVImporterInfo));
    EXPECT_EQ(CallSlot<uint32_t>(Importer(), kGetMovieCount), 1u);

    const auto* movie = CallSlot<const Zentro::AVMovieInfo*>(Importer(), kGetMovieInfo, 0u);
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->format_name, "crix");
    SeedThreadError();
    EXPECT_EQ(CallSlot<const Zentro::AVMovieInfo*>(Importer(), kGetMovieInfo, 1u), nullptr);
    EXPECT_EQ(ThreadError().code, 10021000u);

    EXPECT_NE(CallSlot<void*>(Importer(), kQueryInterface, "ICliprowTimeLine"), nullptr);
    EXPECT_EQ(CallSlot<void*>(Importer(), kQueryInterface, "icliprowtimeline"), nullptr);
    CallSlot<void>(Importer(), kClose);
    EXPECT_EQ(host_.calls, 0);
}

TEST_F(TableOrderTest, TimelineEditingSlots)
{
    void* timeline = CallSlot<void*>(Importer(), kQueryInterface, "ICliprowTimeLine");
    ASSERT_NE(timeline, nullptr);

    EXPECT_TRUE(CallSlot<bool>(timeline, kSetMode, int32_t{1}));
    EXPECT_EQ(CallSlot<int32_t>(timeline, kGetMode), 1);
    EXPECT_TRUE(CallSlot<bool>(timeline, kSetFrameRate, 29.97));
    int32_t width = -1, height = -1, pix_fmt = 0;
    double fps = 0;
    EXPECT_TRUE(CallSlot<bool>(timeline, kGetVideoFormat, &width, &height, &pix_fmt, &fps));
    EXPECT_DOUBLE_EQ(fps, 29.97);

    EXPECT_EQ(CallSlot<int32_t>(timeline, kGetItemCount), 0);
    const char* none = nullptr;
    EXPECT_EQ(
        CallSlot<int32_t>(timeline, kInsertItem, int32_t{0}, "a.mp4", none, 0u, 1000u, 0u, 0u), 0);
    EXPECT_EQ(CallSlot<int32_t>(timeline, kGetItemCount), 1);
    EXPECT_TRUE(CallSlot<bool>(timeline, kSetItemSoundScale, int32_t{0}, 0.5));
    EXPECT_DOUBLE_EQ(CallSlot<double>(timeline, kGetItemSoundScale, int32_t{0}), 0.5);
    SeedThreadError();
    EXPECT_FALSE(CallSlot<bool>(timeline, kRemoveItem, int32_t{5}));
    EXPECT_EQ(ThreadError().code, 10021000u);
    EXPECT_FALSE(CallSlot<bool>(timeline, kSetItemSubtitlePath, int32_t{5}, "x.srt"));
    EXPECT_TRUE(CallSlot<bool>(timeline, kRemoveItem, int32_t{0}));
    EXPECT_EQ(CallSlot<int32_t>(timeline, kGetItemCount), 0);

    void* update = CallSlot<void*>(Importer(), kQueryInterface, "IUpdateCRAVSource");
    ASSERT_NE(update, nullptr);
    SeedThreadError();
    EXPECT_EQ(CallSlot<void*>(update, 0), nullptr) << "Update without a current source";
    EXPECT_EQ(ThreadError().code, 10021003u);
}

// A host services object made of a table written down here: every slot records its number.
// Slots that take arguments have their exact parameters, so a wrong slot cannot unbalance
// the stack of a callee-cleans convention before the test sees it.
struct RecordingHost
{
    void** table;
    std::vector<int> slots;
    std::vector<std::string> files;
};

RecordingHost* Self(void* object)
{
    return static_cast<RecordingHost*>(object);
}

template <int N> void* TABLE_CALL Reserved(void* self)
{
    Self(self)->slots.push_back(N);
    return nullptr;
}
void* TABLE_CALL ByName(void* self, const char*)
{
    Self(self)->slots.push_back(1);
    return nullptr;
}
void* TABLE_CALL ByFile(void* self, const char* path)
{
    Self(self)->slots.push_back(2);
    Self(self)->files.push_back(path ? path : "");
    return nullptr;
}
void* TABLE_CALL OpenSource(void* self, const char*, const char*, int32_t*, int32_t*, int32_t*,
                            void**)
{
    Self(self)->slots.push_back(6);
    return nullptr;
}
void* TABLE_CALL CreateObject(void* self, const char*)
{
    Self(self)->slots.push_back(9);
    return nullptr;
}
bool TABLE_CALL GetSetting(void* self, const char*, char*, uint32_t*)
{
    Self(self)->slots.push_back(18);
    return false;
}

TEST(HostTableOrder, ProbingAnItemAsksTheHostForAnImporterByFile)
{
    // Before the slots, the words the Itanium C++ ABI keeps in front of a table (offset to the
    // object's start, type information), so sanitizers that check an object's dynamic type
    // take this one for a host services object.
    void* table[] = {
        nullptr,
        const_cast<void*>(static_cast<const void*>(&typeid(NullHost))),
        reinterpret_cast<void*>(&Reserved<0>),
        reinterpret_cast<void*>(&ByName),
        reinterpret_cast<void*>(&ByFile),
        reinterpret_cast<void*>(&Reserved<3>),
        reinterpret_cast<void*>(&Reserved<4>),
        reinterpret_cast<void*>(&Reserved<5>),
        reinterpret_cast<void*>(&OpenSource),
        reinterpret_cast<void*>(&Reserved<7>),
        reinterpret_cast<void*>(&Reserved<8>),
        reinterpret_cast<void*>(&CreateObject),
        reinterpret_cast<void*>(&Reserved<10>),
        reinterpret_cast<void*>(&Reserved<11>),
        reinterpret_cast<void*>(&Reserved<12>),
        reinterpret_cast<void*>(&Reserved<13>),
        reinterpret_cast<void*>(&Reserved<14>),
        reinterpret_cast<void*>(&Reserved<15>),
        reinterpret_cast<void*>(&Reserved<16>),
        reinterpret_cast<void*>(&Reserved<17>),
        reinterpret_cast<void*>(&GetSetting),
    };
    RecordingHost host{table + 2, {}, {}};

    namespace fs = std::filesystem;
    const fs::path project = fs::temp_directory_path() / "cliprow-table-order.crix";
    {
        FILE* file = std::fopen(project.string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("<crix><timeline mode=\"0\"><item source=\"clip.mp4\"/></timeline></crix>",
                   file);
        std::fclose(file);
    }
    auto* importer = new Zentro::CCliprowImporter(reinterpret_cast<Zentro::IAVHost*>(&host));
    void* object = static_cast<Zentro::IAVImporter*>(importer);
    EXPECT_TRUE(CallSlot<bool>(object, kOpen, project.string().c_str()));
    CallSlot<void>(object, kRelease);
    fs::remove(project);

    ASSERT_FALSE(host.slots.empty());
    for (int slot : host.slots)
        EXPECT_EQ(slot, 2) << "the plug-in called host slot " << slot;
    ASSERT_EQ(host.files.size(), host.slots.size());
    EXPECT_NE(host.files[0].find("clip.mp4"), std::string::npos) << host.files[0];
}

} // namespace
} // namespace cliprow_test
