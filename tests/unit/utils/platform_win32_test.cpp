// The Windows forms of the path pieces the timeline uses: code-page conversion through UTF-16,
// the file test and the atomic replacement of a saved project.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "unit/support/thread_error_probe.h"
#include "unit/support/wide_files_win32.h"
#include "utils/atomic_file.h"
#include "utils/code_page.h"
#include "utils/file_test.h"

namespace cliprow_test
{
namespace
{

// Runs path conversion, the file test and whole-file replacement against real Windows code pages
// and a real directory. The conversion tests touch no files: they compare bytes and require a
// failed call to return false and leave the output empty. The file tests share a fixture that
// makes a scratch directory current, then restores the old one and deletes what is left. Paths are
// built wide, then passed as UTF-8 to FileExists and in the ANSI code page to ReplaceFileContents.
// Results are read back through wide names, so a badly converted name shows up as a missing or
// stray file.
TEST(Utf8ToCodesetWin32, ConvertsToACodePageOrFails)
{
    std::string out;
    ASSERT_TRUE(KeltoBased::Utf8ToCodeset("caf\xC3\xA9.srt", "CP28591", &out));
    EXPECT_EQ(out, "caf\xE9.srt");
    // The result is 1001 bytes, well past MAX_PATH (260), so the conversion cannot rely on a
    // path-sized buffer. The lower-case "cp" prefix must work as well.
    const std::string long_text(1000, 'a');
    ASSERT_TRUE(KeltoBased::Utf8ToCodeset((long_text + "\xC3\xBC").c_str(), "cp1252", &out));
    EXPECT_EQ(out, long_text + "\xFC");
    // The euro sign has a code in 1252, none in Latin-1.
    ASSERT_TRUE(KeltoBased::Utf8ToCodeset("\xE2\x82\xAC", "CP1252", &out));
    EXPECT_EQ(out, "\x80");
    for (const char* codeset : {"UTF-8", "utf8", ""})
    {
        ASSERT_TRUE(KeltoBased::Utf8ToCodeset("\xE2\x82\xAC/\xC3\xA9", codeset, &out)) << codeset;
        EXPECT_EQ(out, "\xE2\x82\xAC/\xC3\xA9") << codeset;
    }

    struct Failure
    {
        const char* text;
        const char* codeset;
    };
    const Failure failures[] = {
        {"\xE2\x82\xAC", "CP28591"}, // no Latin-1 code
        {"\xC5\x81odz", "CP1252"},   // no best-fit "L" for a Polish L with stroke
        {"bad\xC3", "CP28591"},      // truncated sequence
        {"bad\xC3", "UTF-8"},        {"a", "NO-SUCH-CODESET"}, {"a", "CP"}, {"a", "CP99999"},
        {nullptr, "UTF-8"},
    };
    for (const Failure& f : failures)
    {
        // Seeded before each call so that the empty check proves the failing call cleared the
        // output, not that it was empty already.
        out = "stale";
        EXPECT_FALSE(KeltoBased::Utf8ToCodeset(f.text, f.codeset, &out)) << f.codeset;
        EXPECT_TRUE(out.empty()) << f.codeset;
    }
    EXPECT_FALSE(KeltoBased::Utf8ToCodeset("a", "UTF-8", nullptr));
}

TEST(Utf8ToNarrowWin32, ConvertsToTheAnsiCodePage)
{
    // The ANSI code page differs between machines, so the expected bytes come from Utf8ToCodeset
    // with that page's number instead of a literal. On page 1252 the name is "CP1252" and each
    // accented letter becomes the single byte E9. A page without that letter stops the test at the
    // ASSERT below.
    const std::string code_page = "CP" + std::to_string(GetACP());
    const char* text = "\xC3\xA9t\xC3\xA9.crix";
    std::string expected;
    ASSERT_TRUE(KeltoBased::Utf8ToCodeset(text, code_page.c_str(), &expected)) << code_page;
    std::string out;
    ASSERT_TRUE(KeltoBased::Utf8ToNarrow(text, &out));
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(KeltoBased::Utf8ToNarrow(nullptr, &out));
}

// A private directory with a file whose name is not ASCII, made the current directory.
class Win32FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t base[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, base), 0u);
        // GetTempPathW ends its result with a backslash, so the name is appended directly. The
        // process id keeps parallel runs apart; tests within one process reuse the name, which is
        // why an existing directory is accepted.
        dir_ = std::wstring(base) + L"cliprow-win32-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        file_ = dir_ + L"\\\u00e9t\u00e9.srt";
        ASSERT_TRUE(WriteWideFile(file_, "1\n"));
        ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, old_cwd_), 0u);
        ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
    }
    void TearDown() override
    {
        // Windows will not remove a directory that is some process's current directory, so the old
        // one is restored before any deletion.
        SetCurrentDirectoryW(old_cwd_);
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE)
        {
            do
            {
                const std::wstring path = dir_ + L"\\" + found.cFileName;
                // DeleteFileW refuses read-only files, and one test creates such a file, so the
                // attribute is cleared first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(path.c_str());
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            // An open search handle keeps the directory in use, so it must be closed before the
            // final RemoveDirectoryW.
            FindClose(search);
        }
        RemoveDirectoryW(dir_.c_str());
    }

    // Goes from wide to UTF-8 to the ANSI code page. A failed conversion is recorded with EXPECT
    // because ASSERT returns without a value and would not compile in a function returning a
    // string.
    static std::string Narrow(const std::wstring& wide)
    {
        std::string narrow;
        EXPECT_TRUE(KeltoBased::Utf8ToNarrow(Utf8(wide).c_str(), &narrow));
        return narrow;
    }
    // Names in the directory other than the test's own subtitle file, sorted, each with ";".
    std::wstring Others() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE)
        {
            do
            {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L".." && dir_ + L"\\" + name != file_)
                    names.push_back(name);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        // The order in which FindNextFileW yields names depends on the file system; sorting lets
        // tests compare the listing with a fixed string.
        std::sort(names.begin(), names.end());
        std::wstring listing;
        for (const std::wstring& name : names)
            listing += name + L";";
        return listing;
    }

    std::wstring dir_;
    std::wstring file_;
    wchar_t old_cwd_[MAX_PATH] = {};
};

TEST_F(Win32FilesTest, FileExistsAnswersForFilesDirectoriesAndMissingPaths)
{
    struct Case
    {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {Utf8(file_), true},
        {"\xC3\xA9t\xC3\xA9.srt", true}, // relative to the current directory
        {".\\\xC3\xA9t\xC3\xA9.srt", true},
        {"./\xC3\xA9t\xC3\xA9.srt", true},
        {"missing.srt", false},
        {Utf8(dir_), false},
        {".", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        // An error is planted before each call, so a code of 0 shows that FileExists reset it. A
        // missing path or a directory is thus an ordinary "no", not an error.
        SeedThreadError();
        EXPECT_EQ(KeltoBased::FileExists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(ThreadError().code, 0u) << "not cleared, or an error for " << c.path;
    }

    // Here false does mean an error: a null path and malformed UTF-8 are told apart by their
    // codes.
    SeedThreadError();
    EXPECT_FALSE(KeltoBased::FileExists(nullptr));
    EXPECT_EQ(ThreadError().code, 10021003u);
    SeedThreadError();
    EXPECT_FALSE(KeltoBased::FileExists("bad\xC3.srt"));
    EXPECT_EQ(ThreadError().code, 10021005u);
}

TEST_F(Win32FilesTest, ReplaceFileContentsWritesNewAndExistingFiles)
{
    const std::wstring target = dir_ + L"\\pr\u00f3ject.crix";
    const std::string narrow = Narrow(target);
    ASSERT_TRUE(KeltoBased::ReplaceFileContents(narrow, "first", 5));
    EXPECT_EQ(ReadWideFile(target), "first");
    // The contents go from 5 bytes to 11 and then to 0, so any tail of the older text would show.
    ASSERT_TRUE(KeltoBased::ReplaceFileContents(narrow, "second text", 11));
    EXPECT_EQ(ReadWideFile(target), "second text");
    ASSERT_TRUE(KeltoBased::ReplaceFileContents(narrow, "", 0));
    EXPECT_EQ(ReadWideFile(target), "");
    EXPECT_EQ(Others(), L"pr\u00f3ject.crix;") << "a temporary file was left behind";

    // A relative name lands in the current directory.
    ASSERT_TRUE(KeltoBased::ReplaceFileContents("relative.crix", "here", 4));
    EXPECT_EQ(ReadWideFile(dir_ + L"\\relative.crix"), "here");
}

TEST_F(Win32FilesTest, AFailedReplacementKeepsTheOriginalAndLeavesNothingBehind)
{
    // Both targets must exist before the calls: one is a read-only file, the other a directory
    // under a file-like name.
    const std::wstring protected_file = dir_ + L"\\protected.crix";
    ASSERT_TRUE(WriteWideFile(protected_file, "original"));
    ASSERT_TRUE(SetFileAttributesW(protected_file.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring subdir = dir_ + L"\\folder.crix";
    ASSERT_TRUE(CreateDirectoryW(subdir.c_str(), nullptr));

    struct Case
    {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {Narrow(protected_file), EACCES},
        {Narrow(subdir), EISDIR},
        {Narrow(dir_ + L"\\missing\\p.crix"), ENOENT},
        {"", ENOENT},
    };
    for (const Case& c : cases)
    {
        // Cleared each time so that a value left by the previous case cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(KeltoBased::ReplaceFileContents(c.path, "new", 3)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    EXPECT_EQ(ReadWideFile(protected_file), "original");
    const DWORD attributes = GetFileAttributesW(subdir.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would also seem
    // present for a missing path.
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Others(), L"folder.crix;protected.crix;");
}

} // namespace
} // namespace cliprow_test
