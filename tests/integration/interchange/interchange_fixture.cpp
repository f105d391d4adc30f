/*
 * Runs crix for the interchange tests and turns its JSON report into values or comparable text.
 * InfoOf and InfoJsonWithoutPath both go through Crix, which records a test failure when the
 * command does not succeed but still returns its output. The Info methods then work on the parsed
 * items without running crix again. The sample lookup is separate and lets a test skip itself when
 * the files are not there.
 */
#include "interchange_fixture.h"

#include <rapidjson/document.h>
#include <sys/stat.h>

#include "tests/media/test_media.h"

namespace InterchangeTest
{

std::string Sample(const std::string& name)
{
    const std::string dir = CLIPROW_INTERCHANGE_SAMPLES;
    struct stat st;
    // An unset directory and an absent file give the same empty result, which is what
    // SKIP_WITHOUT_SAMPLES tests for.
    if (dir.empty() || stat((dir + "/" + name).c_str(), &st) != 0)
        return std::string();
    return dir + "/" + name;
}

std::string SampleMedia()
{
    return std::string(CLIPROW_TEST_MEDIA_DIR) + "/" + TestMedia::kInterchangeMediaDir;
}

std::vector<std::string> Info::Trims() const
{
    std::vector<std::string> trims;
    for (const InfoItem& item : items)
        trims.push_back(std::to_string(item.trim_start) + ".." + std::to_string(item.trim_end));
    return trims;
}

// Adds source lengths, not play durations: trims of 400..2000 and 1000..2200 give 1600 + 1200 =
// 2800.
int64_t Info::RecordMs() const
{
    int64_t sum = 0;
    for (const InfoItem& item : items)
        sum += item.trim_end - item.trim_start;
    return sum;
}

size_t Info::Count(const std::string& source_part) const
{
    size_t n = 0;
    for (const InfoItem& item : items)
        n += item.source.find(source_part) != std::string::npos ? 1 : 0;
    return n;
}

size_t Info::Missing() const
{
    size_t n = 0;
    for (const InfoItem& item : items)
        n += item.missing ? 1 : 0;
    return n;
}

CrixTest::CrixRun Crix(const std::vector<std::string>& args)
{
    CrixTest::CrixRun run = CrixTest::RunCrix(args);
    std::string command;
    for (const std::string& arg : args)
        command += " " + arg;
    // A non-fatal check, since gtest's fatal ones cannot be used in a function that returns a
    // value. The caller carries on with the failed run's output.
    EXPECT_EQ(0, run.exit_code) << "crix" << command << "\n" << run.out << run.err;
    return run;
}

Info InfoOf(const std::string& project, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"info", project, "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CrixTest::CrixRun run = Crix(args);
    Info info;
    rapidjson::Document doc;
    doc.Parse(run.out.c_str());
    // After a failed run the output may not be JSON. Returning the zeroed Info here keeps the
    // member lookups below from running on something that is not an object.
    if (doc.HasParseError() || !doc.IsObject())
    {
        ADD_FAILURE() << "crix info --json printed no JSON: " << run.out;
        return info;
    }
    info.mode = doc["mode"].GetInt64();
    info.duration_ms = doc["duration_ms"].GetInt64();
    // With several video streams the last one sets the size; with none, width and height stay 0.
    for (const auto& stream : doc["streams"].GetArray())
        if (std::string(stream["kind"].GetString()) == "video")
        {
            info.width = stream["width"].GetInt64();
            info.height = stream["height"].GetInt64();
        }
    for (const auto& item : doc["items"].GetArray())
    {
        InfoItem i;
        i.source = item["source"].GetString();
        i.trim_start = item["trim_start"].GetInt64();
        i.trim_end = item["trim_end"].GetInt64();
        i.play = item["play_duration_ms"].GetInt64();
        i.missing = item["missing"].GetBool();
        info.items.push_back(i);
    }
    return info;
}

std::string InfoJsonWithoutPath(const std::string& project, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"info", project, "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string json = Crix(args).out;
    const std::string key = "\"project\":";
    const size_t at = json.find(key);
    if (at != std::string::npos)
    {
        const size_t open = json.find('"', at + key.size());
        const size_t close = json.find('"', open + 1);
        // Cuts from the key to the closing quote of its value, so {"project": "a.crix", "mode": 0}
        // becomes {, "mode": 0}. The comma stays, which makes the result fit for comparing but not
        // for parsing.
        json.erase(at, close + 1 - at);
    }
    return json;
}

} // namespace InterchangeTest
