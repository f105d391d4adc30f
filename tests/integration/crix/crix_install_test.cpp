// cmake --install of this build into a temporary prefix, used as an outsider would: what is
// installed, the README's embedding example built with pkg-config and with find_package and
// run on the demo project (scripts/check-install.sh does the work and names what fails).
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace CrixTest
{
namespace
{

TEST(CrixInstall, InstalledTreeBuildsAndRunsTheReadmeExample)
{
    const std::string command = std::string(CLIPROW_SOURCE_DIR) + "/scripts/check-install.sh " +
                                CLIPROW_BIN_DIR + "/.. 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(0, WEXITSTATUS(status)) << output;
    EXPECT_NE(std::string::npos, output.find("install: ok")) << output;
}

} // namespace
} // namespace CrixTest
