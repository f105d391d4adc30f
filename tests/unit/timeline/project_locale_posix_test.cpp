// A host whose LC_NUMERIC writes a decimal comma ("29,970000") must neither write nor read
// project files differently: reals are written and read in the C locale's form.
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "project_test_support.h"
#include "timeline/cliprow_timeline.h"

namespace Zentro
{
namespace
{

// Switches LC_NUMERIC to a German locale built for the test (the system may have none
// installed) and back to "C" at the end.
class CommaLocale
{
public:
    explicit CommaLocale(const test::TempDir& dir)
    {
        const std::string command =
            "localedef -i de_DE -f UTF-8 -c '" + dir.File("de_DE.utf8") + "' >/dev/null 2>&1";
        // localedef warns (and may exit non-zero) about details of the source; what counts is
        // whether the locale then loads.
        if (std::system(command.c_str()) == -1)
            return;
        setenv("LOCPATH", dir.Path().c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

TEST(ProjectLocale, RealsKeepTheirPointUnderACommaLocale)
{
    test::TempDir dir;
    const CommaLocale locale(dir);
    ASSERT_TRUE(locale.Active()) << "no comma-decimal locale (localedef from the locales package)";
    // The locale really writes a comma, or the test would prove nothing.
    char probe[32];
    std::snprintf(probe, sizeof(probe), "%f", 29.97);
    ASSERT_EQ(std::string(probe), "29,970000");

    const std::string path = dir.File("p.crix");
    CCliprowTimeLine original(nullptr);
    original.fps = 29.97;
    auto item = std::make_unique<TimeLineItem>();
    item->source = "a.mp4";
    item->sound_scale = 0.25;
    original.items.push_back(std::move(item));
    test::ClearError();
    original.Save(path.c_str());
    ASSERT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();
    const std::string text = test::ReadText(path);
    EXPECT_NE(text.find("fps=\"29.970000\""), std::string::npos) << text;
    EXPECT_NE(text.find("sound_scale=\"0.250000\""), std::string::npos) << text;

    CCliprowTimeLine loaded(nullptr);
    loaded.Load(path.c_str());
    ASSERT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();
    EXPECT_EQ(loaded.fps, 29.97);
    ASSERT_EQ(loaded.items.size(), 1u);
    EXPECT_EQ(loaded.items[0]->sound_scale, 0.25);
}

} // namespace
} // namespace Zentro
