// What the interchange tests share: the public sample timelines (read where they lie, skipped
// when they are not there), the media the generator makes for them, and crix info's report of
// a project as values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crix_process.h"

namespace InterchangeTest
{

// Path of a file of the samples, or empty when the samples are not on this machine.
std::string Sample(const std::string& name);

#define SKIP_WITHOUT_SAMPLES()                                                                     \
    if (::InterchangeTest::Sample("SOURCES.md").empty())                                           \
    GTEST_SKIP() << "the interchange samples are not on this machine"

// The directory the media generator writes the samples' media into.
std::string SampleMedia();

struct InfoItem
{
    std::string source;
    int64_t trim_start = 0;
    int64_t trim_end = 0;
    int64_t play = 0;
    bool missing = false;
};

struct Info
{
    int64_t mode = 0;
    int64_t duration_ms = 0;
    int64_t width = 0;
    int64_t height = 0;
    std::vector<InfoItem> items;
    // "trim_start..trim_end" of every item; the sum of trim lengths (the record length).
    std::vector<std::string> Trims() const;
    int64_t RecordMs() const;
    size_t Count(const std::string& source_part) const;
    size_t Missing() const;
};

// crix info --json of project (any file crix info takes, with extra arguments); fails the test
// when crix fails.
Info InfoOf(const std::string& project, const std::vector<std::string>& extra = {});
// The same report as text without its "project" member, to compare two projects.
std::string InfoJsonWithoutPath(const std::string& project,
                                const std::vector<std::string>& extra = {});

// Runs crix, expecting success; returns what it printed.
CrixTest::CrixRun Crix(const std::vector<std::string>& args);

} // namespace InterchangeTest
