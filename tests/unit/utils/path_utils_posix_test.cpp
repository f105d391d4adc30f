// The POSIX forms of the utility pieces the timeline uses for paths: code-page conversion
// through iconv and the file test.
#include <cstdio>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "unit/support/thread_error_probe.h"
#include "utils/code_page.h"
#include "utils/file_test.h"

namespace cliprow_test
{
namespace
{

TEST(Utf8ToCodeset, PassThroughCodesetsCopyTheBytes)
{
    const char* text = "caf\xC3\xA9/\xE2\x82\xAC.srt";
    for (const char* codeset : {"UTF-8", "utf8", "ANSI_X3.4-1968", ""})
    {
        std::string out = "stale";
        EXPECT_TRUE(KeltoBased::Utf8ToCodeset(text, codeset, &out)) << codeset;
        EXPECT_EQ(out, text) << codeset;
    }
}

TEST(Utf8ToCodeset, ConvertsToASingleByteCodesetOrFails)
{
    std::string out;
    ASSERT_TRUE(KeltoBased::Utf8ToCodeset("caf\xC3\xA9.srt", "ISO-8859-1", &out));
    EXPECT_EQ(out, "caf\xE9.srt");

    // Long enough to need several output chunks.
    const std::string long_text(1000, 'a');
    ASSERT_TRUE(KeltoBased::Utf8ToCodeset((long_text + "\xC3\xBC").c_str(), "ISO-8859-1", &out));
    EXPECT_EQ(out, long_text + "\xFC");

    struct Failure
    {
        const char* text;
        const char* codeset;
    };
    const Failure failures[] = {
        {"\xE2\x82\xAC", "ISO-8859-1"}, // the euro sign has no Latin-1 code
        {"bad\xC3", "ISO-8859-1"},      // truncated sequence
        {"a", "NO-SUCH-CODESET"},
        {nullptr, "UTF-8"},
    };
    for (const Failure& f : failures)
    {
        out = "stale";
        EXPECT_FALSE(KeltoBased::Utf8ToCodeset(f.text, f.codeset, &out)) << f.codeset;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_FALSE(KeltoBased::Utf8ToCodeset("a", "UTF-8", nullptr));
}

TEST(Utf8ToNarrow, UsesTheProcessCodeset)
{
    // The test program keeps the "C" locale (or a UTF-8 one): bytes pass unchanged.
    std::string out;
    EXPECT_TRUE(KeltoBased::Utf8ToNarrow("\xC3\xA9t\xC3\xA9.crix", &out));
    EXPECT_EQ(out, "\xC3\xA9t\xC3\xA9.crix");
    EXPECT_FALSE(KeltoBased::Utf8ToNarrow(nullptr, &out));
}

class FileExistsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = temp_.Path();
        file_ = dir_ + "/\xC3\xA9t\xC3\xA9.srt";
        FILE* f = std::fopen(file_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    }
    void TearDown() override
    {
        if (chdir(old_cwd_) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd_;
    }

    TestSupport::TempDir temp_;
    std::string dir_;
    std::string file_;
    char old_cwd_[4096] = {};
};

TEST_F(FileExistsTest, AnswersForFilesDirectoriesAndMissingPaths)
{
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    struct Case
    {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {file_, true},
        {"\xC3\xA9t\xC3\xA9.srt", true}, // relative to the current directory
        {"./\xC3\xA9t\xC3\xA9.srt", true},
        {"missing.srt", false},
        {dir_, false},
        {".", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        SeedThreadError();
        EXPECT_EQ(KeltoBased::FileExists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(ThreadError().code, 0u) << "not cleared, or an error for " << c.path;
    }
}

TEST_F(FileExistsTest, AFailureInsideIsRecordedAndCountsAsMissing)
{
    SeedThreadError();
    EXPECT_FALSE(KeltoBased::FileExists(nullptr));
    EXPECT_EQ(ThreadError().code, 10021003u);

    // A relative path cannot be expanded once the current directory is gone.
    char gone[] = "/tmp/cliprow-gone-XXXXXX";
    ASSERT_NE(mkdtemp(gone), nullptr);
    ASSERT_EQ(chdir(gone), 0);
    ASSERT_EQ(rmdir(gone), 0);
    EXPECT_FALSE(KeltoBased::FileExists("anything.srt"));
    const ThreadErrorState state = ThreadError();
    EXPECT_EQ(state.code, 10021005u) << state;
    EXPECT_NE(state.message.find("anything.srt"), std::string::npos) << state;
    EXPECT_EQ(state.file, "sysutils");
    // An absolute path needs no expansion.
    EXPECT_TRUE(KeltoBased::FileExists(file_.c_str()));
    EXPECT_EQ(ThreadError().code, 0u);
}

} // namespace
} // namespace cliprow_test
