// cmake --install of this build into a temporary prefix, used as an outsider would: what is
// installed, the embedding example of docs/embedding.md built with pkg-config and with
// find_package and run on the demo project (scripts/check-install.sh does the work and names
// what fails).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace CrixTest
{
namespace
{

TEST(CrixInstall, InstalledTreeBuildsAndRunsTheEmbeddingExample)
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

std::string SourceFile(const std::string& name)
{
    std::ifstream in(std::string(CLIPROW_SOURCE_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README says what each script installs: every package of scripts/install-deps.sh (its
// packages=(...) and packages+=(...) lists) is named there, and so is what the Windows stage
// fetches.
TEST(CrixInstall, ReadmeNamesWhatTheScriptsInstall)
{
    const std::string script = SourceFile("scripts/install-deps.sh");
    const std::string readme = SourceFile("README.md");
    size_t packages = 0;
    for (size_t at = script.find("packages"); at != std::string::npos;
         at = script.find("packages", at + 1))
    {
        size_t open = at + 8;
        if (script.compare(open, 2, "=(") != 0 && script.compare(open, 3, "+=(") != 0)
            continue;
        open = script.find('(', open) + 1;
        std::istringstream words(script.substr(open, script.find(')', open) - open));
        for (std::string word; words >> word;)
        {
            ++packages;
            EXPECT_NE(std::string::npos, readme.find(word)) << "README does not name " << word;
        }
    }
    EXPECT_GE(packages, 20u) << script;
    for (const char* fetched : {"deb.debian.org", "tinyxml2's source package", "i386"})
        EXPECT_NE(std::string::npos, readme.find(fetched)) << fetched;
}

} // namespace
} // namespace CrixTest
