/*
 * Prepares projects for the crix tests and checks output text against stored references. Fixture
 * fills in a template from the source tree and writes the copy to the scratch directory;
 * ExpectGolden rewrites or compares a reference, as the environment says.
 */
#include "crix_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "crix_process.h"

namespace CrixTest
{

namespace
{

const std::string kTestDir = std::string(CLIPROW_SOURCE_DIR) + "/tests/integration/crix";

} // namespace

std::string Media(const std::string& name)
{
    return std::string(CLIPROW_TEST_MEDIA_DIR) + "/" + name;
}

std::string Fixture(const TempDir& dir, const std::string& name)
{
    std::string text = ReadFile(kTestDir + "/fixtures/" + name);
    if (text.empty())
        throw std::runtime_error("fixture " + name + " is missing or empty");
    const std::string marker = "@MEDIA@";
    // The search resumes at the inserted path, so that path must not contain the marker or the
    // loop never ends.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.replace(at, marker.size(), CLIPROW_TEST_MEDIA_DIR);
    const std::string path = dir.File(name);
    WriteFile(path, text);
    return path;
}

void ExpectGolden(const std::string& text, const std::string& name)
{
    const std::string path = kTestDir + "/golden/" + name;
    const char* update = std::getenv("CLIPROW_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
    {
        WriteFile(path, text);
        return;
    }
    const std::string golden = ReadFile(path);
    ASSERT_FALSE(golden.empty()) << "no golden listing " << path;
    std::istringstream got(text);
    std::istringstream want(golden);
    std::string got_line;
    std::string want_line;
    // Ends only when both texts run out, so surplus lines are compared too. A failed ASSERT_EQ
    // returns from this function only; the caller goes on.
    for (int line = 1;; ++line)
    {
        const bool more_got = static_cast<bool>(std::getline(got, got_line));
        const bool more_want = static_cast<bool>(std::getline(want, want_line));
        if (!more_got && !more_want)
            return;
        ASSERT_EQ(want_line, got_line) << name << " line " << line;
    }
}

} // namespace CrixTest
