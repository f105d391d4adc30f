// The host's settings table as people read it: crix --set help (and crix help settings) print
// every row of it, and the table of docs/host-settings.md is that table, row for row.
#include <sstream>

#include <gtest/gtest.h>

#include "crix_process.h"
#include "host/services/host_settings.h"

namespace CrixTest
{
namespace
{

using HostServices::HostSettingInfo;

// The row of a setting as docs/host-settings.md writes it.
std::string MarkdownRow(const HostSettingInfo& info)
{
    return std::string("| `") + info.name + "` | " + SettingTypeName(info) + " | " +
           SettingDefaultText(info) + " | " + SettingValuesText(info) + " | " + info.help + " |";
}

// The rows of the table of settings in docs/host-settings.md, after its header and separator.
std::vector<std::string> DocRows()
{
    std::istringstream doc(ReadFile(std::string(CLIPROW_SOURCE_DIR) + "/docs/host-settings.md"));
    std::vector<std::string> rows;
    bool in_table = false;
    for (std::string line; std::getline(doc, line);)
    {
        if (line == "| setting | type | default | values | meaning |")
        {
            in_table = true;
            std::getline(doc, line); // the separator
            continue;
        }
        if (in_table && line.compare(0, 1, "|") != 0)
            break;
        if (in_table)
            rows.push_back(line);
    }
    return rows;
}

TEST(CrixSettings, DocTableIsTheHostsTable)
{
    std::vector<std::string> expected;
    for (const HostSettingInfo& info : HostServices::HostSettingTable())
        expected.push_back(MarkdownRow(info));
    const std::vector<std::string> rows = DocRows();
    std::string wanted;
    for (const std::string& row : expected)
        wanted += row + "\n";
    EXPECT_EQ(expected, rows) << "the table of docs/host-settings.md should read:\n" << wanted;
}

TEST(CrixSettings, SetHelpPrintsEveryRow)
{
    const CrixRun run = RunCrix({"--set", "help"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    for (const HostSettingInfo& info : HostServices::HostSettingTable())
    {
        // The setting's line holds its name, type, default, values and help, in that order.
        const size_t line = run.out.find(std::string("\n") + info.name + " ");
        ASSERT_NE(std::string::npos, line) << info.name << "\n" << run.out;
        const std::string text = run.out.substr(line + 1, run.out.find('\n', line + 1) - line);
        size_t at = 0;
        for (const std::string& part :
             {std::string(SettingTypeName(info)), SettingDefaultText(info), SettingValuesText(info),
              std::string(info.help)})
        {
            at = text.find(part, at);
            ASSERT_NE(std::string::npos, at) << part << " in\n" << text;
        }
    }
    const CrixRun topic = RunCrix({"help", "settings"});
    EXPECT_EQ(0, topic.exit_code) << topic.err;
    EXPECT_EQ(run.out, topic.out);
    EXPECT_NE(std::string::npos, RunCrix({"--help"}).out.find("help settings"));
}

} // namespace
} // namespace CrixTest
