// Test projects for the crix tests: checked-in fixtures whose "@MEDIA@" stands for the
// generated media directory, a scratch directory per test, and golden listings.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace CrixTest
{

// A fresh directory under /tmp, removed with everything in it at the end of the test.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Path of a generated media file.
std::string Media(const std::string& name);

// Writes fixtures/<name> into dir with the media directory filled in; returns its path.
std::string Fixture(const ScratchDir& dir, const std::string& name);

// Compares text with golden/<name>. With CLIPROW_UPDATE_GOLDEN=1 in the environment the
// golden file is (re)written instead, for a reviewed update.
void ExpectGolden(const std::string& text, const std::string& name);

} // namespace CrixTest
