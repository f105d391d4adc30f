// The host's settings as an embedding program sets them (SetReferenceHostSetting) and reads
// them back (GetSetting): a name the host does not know or a value outside a setting's range
// is refused through the result and the error object, and the setting keeps its value.
#include <gtest/gtest.h>

#include "support/host_objects.h"
#include "zentro/error_codes.h"

using namespace IntegrationSupport;

namespace
{

std::string SettingText(Zentro::IAVHost* host, const char* name)
{
    uint32_t length = 0;
    if (!host->GetSetting(name, nullptr, &length))
        return "(unset)";
    std::string text(length, '\0');
    if (!host->GetSetting(name, &text[0], &length))
        return "(unreadable)";
    text.resize(text.find('\0'));
    return text;
}

struct SetCase
{
    const char* name;
    const char* before; // set first (null: the setting is left alone)
    const char* value;
    // Accepted: what GetSetting then gives; refused: what the error message holds, after the
    // setting's name (the value before is kept).
    bool accepted;
    const char* expected;
};

void PrintTo(const SetCase& c, std::ostream* os)
{
    *os << c.name << "=" << (c.value ? c.value : "(null)");
}

class HostSettingSetTest : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(HostSettingSetTest, AcceptedOrRefusedWithTheRange)
{
    const SetCase& c = GetParam();
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    if (c.before)
    {
        ASSERT_TRUE(SetReferenceHostSetting(host.get(), c.name, c.before)) << ErrorMessage();
    }
    const std::string kept = SettingText(host.get(), c.name);
    ClearError();
    const bool accepted = SetReferenceHostSetting(host.get(), c.name, c.value);
    ASSERT_EQ(c.accepted, accepted) << ErrorMessage();
    if (accepted)
    {
        EXPECT_EQ(c.expected, SettingText(host.get(), c.name));
        return;
    }
    EXPECT_EQ(Zentro::kErrHostUnsupported, ErrorCode());
    const std::string message = ErrorMessage();
    EXPECT_NE(std::string::npos, message.find(c.name)) << message;
    EXPECT_NE(std::string::npos, message.find(c.expected)) << message;
    EXPECT_EQ(kept, SettingText(host.get(), c.name)) << "a refused value changed the setting";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostSettingSetTest,
    ::testing::Values(
        // names
        SetCase{"decodeAhaed", nullptr, "8", false, "no host setting named"},
        SetCase{"decodeahead", nullptr, "8", false, "no host setting named"},
        SetCase{"", nullptr, "8", false, "no host setting named"},
        // counts: in range, at the ends, outside, not a count
        SetCase{"decodeAhead", nullptr, "8", true, "8"},
        SetCase{"decodeAhead", "2", "0", true, "0"}, SetCase{"decodeAhead", "2", "64", true, "64"},
        SetCase{"decodeAhead", "2", "65", false, "a count from 0 to 64"},
        SetCase{"decodeAhead", "2", "-1", false, "a count from 0 to 64"},
        SetCase{"decodeAhead", "2", "four", false, "a count from 0 to 64"},
        SetCase{"decodeAhead", "2", "4x", false, "a count from 0 to 64"},
        SetCase{"decodeAhead", "2", "", false, "a count from 0 to 64"},
        SetCase{"decodeAhead", "2", " 8", false, "a count from 0 to 64"},
        SetCase{"decodeAhead", "2", "99999999999999999999", false, "a count from 0 to 64"},
        SetCase{"decodeThreads", nullptr, "64", true, "64"},
        SetCase{"decodeThreads", "3", "65", false, "a count from 0 to 64"},
        SetCase{"keptDecoders", "2", "8", true, "8"},
        SetCase{"keptDecoders", "2", "9", false, "a count from 0 to 8"},
        SetCase{"networkTimeout", nullptr, "600000", true, "600000"},
        SetCase{"networkTimeout", "500", "99", false, "a count from 100 to 600000"},
        // switches
        SetCase{"cheapPreroll", nullptr, "0", true, "0"},
        SetCase{"convertAhead", "0", "1", true, "1"},
        SetCase{"allowNetwork", nullptr, "1", true, "1"},
        SetCase{"cheapPreroll", "0", "yes", false, "0 or 1"},
        SetCase{"allowNetwork", "1", "2", false, "0 or 1"},
        // removal: back to the default
        SetCase{"decodeAhead", "9", nullptr, true, "4"},
        SetCase{"allowNetwork", "1", nullptr, true, "0"},
        SetCase{"mkvFontConfigPath", "/etc/fonts", nullptr, true, "(unset)"},
        // the plug-in's settings are its texts, kept as given: it alone says what they mean
        SetCase{"mkvFontConfigPath", nullptr, "", true, ""},
        SetCase{"UsePreReadSubtitle", nullptr, "true", true, "true"},
        SetCase{"ReadSubtitleOnly", nullptr, "TRUE", true, "TRUE"}),
    [](const ::testing::TestParamInfo<SetCase>& info)
    {
        const std::string name = info.param.name;
        return (name.empty() ? std::string("empty") : name) + "_" + std::to_string(info.index);
    });

// GetSetting gives the value the host works with, its default until one is set; the plug-in's
// texts only once set.
TEST(HostSettingsTest, ReadBackAsTheHostUsesThem)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    EXPECT_EQ("0", SettingText(host.get(), "decodeThreads"));
    EXPECT_EQ("4", SettingText(host.get(), "decodeAhead"));
    EXPECT_EQ("1", SettingText(host.get(), "keptDecoders"));
    EXPECT_EQ("1", SettingText(host.get(), "convertAhead"));
    EXPECT_EQ("1", SettingText(host.get(), "cheapPreroll"));
    EXPECT_EQ("0", SettingText(host.get(), "allowNetwork"));
    EXPECT_EQ("10000", SettingText(host.get(), "networkTimeout"));
    EXPECT_EQ("(unset)", SettingText(host.get(), "UsePreReadSubtitle"));
    EXPECT_EQ("(unset)", SettingText(host.get(), "decodeAhaed"));
    ASSERT_TRUE(SetReferenceHostSetting(host.get(), "decodeAhead", "08"));
    EXPECT_EQ("8", SettingText(host.get(), "decodeAhead")) << "a count reads back as a number";
}

TEST(HostSettingsTest, NullHostOrNameIsABadPointer)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ClearError();
    EXPECT_FALSE(SetReferenceHostSetting(nullptr, "decodeAhead", "8"));
    EXPECT_EQ(Zentro::kErrBadPointer, ErrorCode());
    ClearError();
    EXPECT_FALSE(SetReferenceHostSetting(host.get(), nullptr, "8"));
    EXPECT_EQ(Zentro::kErrBadPointer, ErrorCode());
}

} // namespace
