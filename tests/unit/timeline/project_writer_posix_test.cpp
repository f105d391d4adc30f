// Saving project files where POSIX decides: write-protected directories and files, a write
// cut short by the file-size limit, permission bits and symbolic links kept.
#include <string>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "project_test_support.h"
#include "timeline/cliprow_timeline.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

using test::ClearError;
using test::ErrorCode;
using test::ErrorMessage;
using test::ProjectWriter;

// Saves to the same path twice, once with the directory protected and once with the file itself.
// The second case matters because a writable directory would let a save replace a read-only file
// by renaming another over it.
TEST_F(ProjectWriter, WriteProtectionIsHonoured)
{
    // Root ignores the mode bits, so the saves would succeed and the expectations below would not
    // hold.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string path = dir_.File("p.crix");
    struct Case
    {
        const char* what;
        std::string protect; // made read-only for the save
        mode_t restore;
    } cases[] = {{"read-only directory", dir_.Path(), 0755}, {"read-only project", path, 0644}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearError();
        test::WriteText(path, "previous");
        // Mode 0555 takes away writing but keeps read and search permission, so the path still
        // resolves.
        ASSERT_EQ(0, chmod(c.protect.c_str(), 0555));
        // Save returns true even when it fails; the failure shows in the error object, which
        // ExpectSaveFailed reads.
        EXPECT_TRUE(timeline_.Save(path.c_str()));
        // Restored before the checks and whatever the save did, so the protection covers nothing
        // but the save.
        chmod(c.protect.c_str(), c.restore);
        ExpectSaveFailed(path);
        EXPECT_EQ("previous", test::ReadText(path));
        EXPECT_EQ("p.crix\n", dir_.Listing());
    }
}

// Writes stop part-way through when the process may not grow a file past a few bytes: the
// situation of a full disk, reproducible for any user.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write over
        // the limit returns an error that Save can handle.
        previous_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // The hard limit stays as it was, since a process without privileges could not raise it
        // again in the destructor.
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so no write can meet the low limit with the
        // default action in force.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_handler_);
    }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_DFL;
    bool active_ = false;
};

TEST_F(ProjectWriter, WriteFailingHalfWayKeepsThePreviousProject)
{
    const std::string path = dir_.File("p.crix");
    const std::string previous = "<crix><timeline mode=\"1\"/></crix>";
    test::WriteText(path, previous);
    // Fifty items need far more than the 64 bytes allowed below, so the output cannot fit.
    for (int i = 0; i < 50; ++i)
        timeline_.items.push_back(std::make_unique<TimeLineItem>());
    {
        // The limit applies to the whole process, so the inner scope ends it right after the save,
        // before other files are written.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        EXPECT_TRUE(timeline_.Save(path.c_str()));
    }
    ExpectSaveFailed(path);
    EXPECT_EQ(previous, test::ReadText(path));
    EXPECT_EQ("p.crix\n", dir_.Listing()) << "no temporary file left";

    ClearError();
    // The same save without the limit shows that the failure left neither the timeline nor the
    // directory in a state that blocks a retry.
    EXPECT_TRUE(timeline_.Save(path.c_str()));
    EXPECT_EQ(0u, ErrorCode()) << ErrorMessage();
    CCliprowTimeLine reread(nullptr);
    reread.Load(path.c_str());
    EXPECT_EQ(50u, reread.items.size());
}

TEST_F(ProjectWriter, OverwriteKeepsPermissionsAndFollowsSymbolicLinks)
{
    const std::string real = dir_.File("real.crix");
    const std::string link = dir_.File("link.crix");
    test::WriteText(real, "old");
    ASSERT_EQ(0, chmod(real.c_str(), 0640));
    // The relative target is resolved from the link's own directory, not from the working
    // directory.
    ASSERT_EQ(0, symlink("real.crix", link.c_str()));
    timeline_.mode = 2;
    EXPECT_TRUE(timeline_.Save(link.c_str()));
    EXPECT_EQ(0u, ErrorCode()) << ErrorMessage();

    struct stat st;
    // lstat looks at the link itself, while the stat below follows it to the file.
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(0, stat(real.c_str(), &st));
    // The mask drops the file type bits. A file newly created under the common umask 022 would
    // have 0644, so 0640 reveals lost permissions.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_NE(std::string::npos, test::ReadText(real).find("mode=\"2\""));
    EXPECT_EQ("link.crix\nreal.crix\n", dir_.Listing());
}

} // namespace
} // namespace Zentro
