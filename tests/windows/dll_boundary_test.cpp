// cliprow.dll as a Windows host uses it: loaded with LoadLibraryW from its own folder, entered
// through CreateImporter found with GetProcAddress, and driven through the boundary headers
// only, with the scripted host answering its calls. Paths carry characters outside ASCII.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "unit/support/scripted_host.h"
#include "unit/support/wide_files_win32.h"
#include "zentro/error_codes.h"
#include "zentro/importer.h"
#include "zentro/kglobal.h"

namespace cliprow_test
{
namespace
{

// An export found with GetProcAddress as the function type it has.
template <typename Fn> Fn Export(HMODULE library, const char* name)
{
    // The detour through void* avoids compiler warnings about casting between unrelated function
    // types. A missing export comes back as null, so callers check the result before calling it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

std::wstring Directory(const std::wstring& path)
{
    // The last separator is kept, so a file name can be appended directly: C:\a\t.exe gives C:\a\.
    // With no separator, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring ModulePath(HMODULE module)
{
    // A null module means the running program. The buffer starts zeroed, so a failed call yields
    // an empty string.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

struct Played
{
    uint32_t video = 0;
    uint32_t audio = 0;
    // Stays -1 if no video frame was read, which a frame at time 0 could not show.
    int32_t last_video_time = -1;
};

// Each test gets a loaded library, a folder of its own for files and a host that knows one clip.
// The tests write the project themselves, then call OpenProject, and release what they obtain
// before the fixture goes away.
class PluginDll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin_dir_ = Directory(ModulePath(nullptr)) + L"plugin\\";
        // Loading again in a later test returns the module already in the process, so state inside
        // the library carries over from test to test.
        library_ = LoadLibraryW((plugin_dir_ + L"cliprow.dll").c_str());
        ASSERT_NE(library_, nullptr) << "LoadLibraryW: error " << GetLastError();
        create_ = Export<CreateImporterFn>(library_, "CreateImporter");
        ASSERT_NE(create_, nullptr);

        wchar_t temp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        // GetTempPathW ends its result with a backslash. The process id keeps concurrent runs
        // apart, while tests in one process reuse the name, hence ERROR_ALREADY_EXISTS is accepted
        // below.
        dir_ = std::wstring(temp) + L"cliprow-dll-\u00e9t\u00e9-" +
               std::to_wstring(GetCurrentProcessId()) + L"\\";
        ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        project_ = dir_ + L"pr\u00f3ject.crix";
        // No test writes this file: the path is only the key under which the host finds the
        // importer script and the source below.
        clip_ = Utf8(dir_ + L"clip.mp4");

        ImporterScript probe;
        MovieScript movie;
        movie.streams = {StreamScript::Video(0, 320, 240, 1, 25, 1.0),
                         StreamScript::Audio(1, 48000, 2, 1.0)};
        probe.movies = {movie};
        host_.AddImporterForFile(clip_, probe);
        SourceScript clip;
        // Both runs cover the same second: 25 frames 40 ms apart, and 25 blocks of 1920 samples,
        // each 1920 / 48000 = 40 ms. They are added one after the other, so the sort is what
        // interleaves them.
        clip.AddVideoRun(0, 25, 40);
        clip.AddAudioRun(0, 25, 1920, 48000, 2);
        clip.SortByTime();
        clip.duration = 1000;
        host_.AddSource(clip_, clip);
    }
    void TearDown() override
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((dir_ + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE)
        {
            do
            {
                const std::wstring path = dir_ + found.cFileName;
                // DeleteFileW refuses read-only files, and the save test leaves its project
                // read-only.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        // Succeeds only on an empty folder, so the files have to go first.
        RemoveDirectoryW(dir_.c_str());
        // The library stays loaded: sources and overlays made from it may outlive a test.
    }

    // item_extra lands inside the item element as written, so it must be whole attributes with
    // their quotes.
    std::string Project(const std::string& item_extra = "") const
    {
        return "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" "
               "samplerate=\"48000\" channels=\"2\" sampleformat=\"3\" littlendian=\"1\">"
               "<item source=\"" +
               clip_ + "\" " + item_extra + "/></timeline></crix>";
    }

    // Uses EXPECT because ASSERT macros cannot return from a non-void function. Callers therefore
    // assert on the pointer themselves, and they own the importer and must release it.
    Zentro::IAVImporter* OpenProject()
    {
        Zentro::IAVImporter* importer = create_(&host_);
        EXPECT_NE(importer, nullptr);
        if (importer)
        {
            EXPECT_TRUE(importer->Open(Utf8(project_).c_str()));
            EXPECT_EQ(Error().GetCode(), 0u) << Error().GetMessage();
        }
        return importer;
    }

    // ReadFrame returning false ends the loop for the end of the timeline and for a failure alike.
    // A caller that needs to tell them apart reads the error code afterwards.
    static Played PlayToTheEnd(Zentro::IAVSource* source)
    {
        Played played;
        Zentro::AVReadResult result;
        // The cap turns a source that never ends into wrong counts instead of a hung test.
        for (int guard = 0; guard < 1000; ++guard)
        {
            Zentro::InitReadResult(&result);
            if (!source->ReadFrame(&result, 0, 0))
                break;
            if (result.kind == Zentro::kStreamVideo)
            {
                ++played.video;
                played.last_video_time =
                    static_cast<Zentro::IRawVideoFrame*>(result.frame)->GetTime();
            }
            else if (result.kind == Zentro::kStreamAudio)
            {
                ++played.audio;
            }
        }
        return played;
    }

    static Zentro::IKeltoException& Error() { return *GetKeltoException(); }

    std::wstring plugin_dir_;
    HMODULE library_ = nullptr;
    CreateImporterFn create_ = nullptr;
    std::wstring dir_;
    std::wstring project_;
    std::string clip_;
    // Importers are given this object's address, so it has to outlive them; as a member it lasts
    // until after the test body.
    ScriptedHost host_;
};

TEST_F(PluginDll, OpensANonAsciiPathDescribesTheMovieAndPlaysToTheEnd)
{
    ASSERT_TRUE(WriteWideFile(project_, Project("trim_end=\"800\"")));
    Zentro::IAVImporter* importer = OpenProject();
    ASSERT_NE(importer, nullptr);
    EXPECT_STREQ(importer->GetImporterInfo()->name, "CliprowImporter");
    ASSERT_EQ(importer->GetMovieCount(), 1u);
    const Zentro::AVMovieInfo* movie = importer->GetMovieInfo(0);
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->format_name, "crix");
    ASSERT_EQ(movie->stream_count, 2u);
    const Zentro::AVStreamInfo& video = movie->streams[0];
    EXPECT_EQ(video.kind, Zentro::kStreamVideo);
    EXPECT_EQ(video.width, 320u);
    EXPECT_EQ(video.height, 240u);
    // The movie info gives seconds, while the source's GetDuration below gives the same 800 ms
    // trim in milliseconds.
    EXPECT_DOUBLE_EQ(video.duration, 0.8);
    EXPECT_EQ(movie->streams[1].kind, Zentro::kStreamAudio);
    EXPECT_EQ(movie->streams[1].sample_rate, 48000u);

    Zentro::IAVSource* source = importer->CreateSource(0, 0, 0);
    ASSERT_NE(source, nullptr) << Error().GetMessage();
    EXPECT_EQ(source->GetDuration(), 800u);
    const Played played = PlayToTheEnd(source);
    // 800 ms at 40 ms a frame is 20 frames, at times 0 to 19 * 40 = 760.
    EXPECT_EQ(played.video, 20u);
    EXPECT_EQ(played.last_video_time, 760);
    EXPECT_GT(played.audio, 0u);
    EXPECT_EQ(Error().GetCode(), Zentro::kErrEndOfTimeline);
    EXPECT_STREQ(Error().GetMessage(), "End of timeline");
    source->Release();
    importer->Release();
}

TEST_F(PluginDll, EditsAndSavesAtomically)
{
    ASSERT_TRUE(WriteWideFile(project_, Project()));
    Zentro::IAVImporter* importer = OpenProject();
    ASSERT_NE(importer, nullptr);
    auto* timeline =
        static_cast<Zentro::ICliprowTimeLine*>(importer->QueryInterface("ICliprowTimeLine"));
    ASSERT_NE(timeline, nullptr);
    // Index 1 is just past the project's single item, so this appends, and the call returns the
    // index used.
    EXPECT_EQ(timeline->InsertItem(1, clip_.c_str(), nullptr, 100, 600, 0, 0), 1);
    timeline->Save(Utf8(project_).c_str());
    ASSERT_EQ(Error().GetCode(), 0u) << Error().GetMessage();
    const std::string saved = ReadWideFile(project_);
    EXPECT_NE(saved.find("trim_start=\"100\""), std::string::npos) << saved;

    // Saved, then read back by a second importer.
    Zentro::IAVImporter* reread = OpenProject();
    ASSERT_NE(reread, nullptr);
    auto* reread_timeline =
        static_cast<Zentro::ICliprowTimeLine*>(reread->QueryInterface("ICliprowTimeLine"));
    // The original item plus the inserted one.
    EXPECT_EQ(reread_timeline->GetItemCount(), 2);
    reread->Release();

    // A save that cannot replace the file fails (Save's result carries no meaning: the error
    // object tells) and leaves the saved project as it was.
    ASSERT_EQ(timeline->InsertItem(2, clip_.c_str(), nullptr, 0, 300, 0, 0), 2);
    ASSERT_TRUE(SetFileAttributesW(project_.c_str(), FILE_ATTRIBUTE_READONLY));
    // Cleared first, so that the code read after the save comes from that save.
    Error().ClearError();
    timeline->Save(Utf8(project_).c_str());
    EXPECT_EQ(Error().GetCode(), Zentro::kErrSaveFailed);
    EXPECT_EQ(ReadWideFile(project_), saved);
    // So does a save into a folder that does not exist.
    Error().ClearError();
    timeline->Save(Utf8(dir_ + L"missing\\p.crix").c_str());
    EXPECT_EQ(Error().GetCode(), Zentro::kErrSaveFailed);
    importer->Release();
}

TEST_F(PluginDll, FailuresAreInTheThreadsErrorObject)
{
    Zentro::IAVImporter* importer = create_(&host_);
    ASSERT_NE(importer, nullptr);
    // No project has been opened, so there is no movie at index 3.
    EXPECT_EQ(importer->GetMovieInfo(3), nullptr);
    EXPECT_EQ(Error().GetCode(), Zentro::kErrBadIndex);
    EXPECT_STRNE(Error().GetMessage(), "");

    EXPECT_EQ(create_(nullptr), nullptr);
    // The code changes from kErrBadIndex without a clear in between: a new failure replaces the
    // one before it.
    EXPECT_EQ(Error().GetCode(), Zentro::kErrBadPointer);
    EXPECT_STREQ(Error().GetMessage(), "Bad pointer");
    importer->Release();
}

TEST_F(PluginDll, FindsTheSubtitleOverlayLibraryBesideItself)
{
    const std::wstring subtitles = dir_ + L"s\u00fcbs.srt";
    ASSERT_TRUE(WriteWideFile(subtitles, "1\n00:00:00,000 --> 00:00:01,000\nhello\n"));
    ASSERT_TRUE(WriteWideFile(
        project_, Project("trim_end=\"400\" extern_subtitle_path=\"" + Utf8(subtitles) + "\"")));
    host_.SetSetting("mkvFontConfigPath", "fonts.conf");
    // Has to come before the project is opened. It shows that the overlay library is not loaded
    // yet, so the handle found later results from the plugin's work, and its counters start at
    // zero.
    ASSERT_EQ(GetModuleHandleW(L"Tevlin.dll"), nullptr) << "not beside the test program";

    Zentro::IAVImporter* importer = OpenProject();
    ASSERT_NE(importer, nullptr);
    Zentro::IAVSource* source = importer->CreateSource(0, 0, 0);
    ASSERT_NE(source, nullptr) << Error().GetMessage();
    const Played played = PlayToTheEnd(source);
    EXPECT_EQ(played.video, 10u);

    HMODULE overlay_library = GetModuleHandleW(L"Tevlin.dll");
    ASSERT_NE(overlay_library, nullptr);
    // A module handle is found by base name alone; the full path shows which copy was loaded.
    EXPECT_EQ(ModulePath(overlay_library), plugin_dir_ + L"Tevlin.dll");
    using CountsFn = void (*)(int32_t*, int32_t*, int32_t*, const char**, const char**);
    // The signature is repeated by hand in CountsFn and must match the export in
    // tevlin_double.cpp, since nothing checks it at compile time.
    auto counts = Export<CountsFn>(overlay_library, "TevlinDoubleCounts");
    ASSERT_NE(counts, nullptr);
    int32_t created = 0, opened = 0, overlaid = 0;
    const char* font_config = nullptr;
    const char* subtitle = nullptr;
    counts(&created, &opened, &overlaid, &font_config, &subtitle);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(opened, 1);
    // One Overlay call for each video frame played: 400 / 40 = 10.
    EXPECT_EQ(overlaid, 10);
    EXPECT_STREQ(font_config, "fonts.conf");
    EXPECT_EQ(std::string(subtitle), Utf8(subtitles));
    source->Release();
    importer->Release();
}

} // namespace
} // namespace cliprow_test
