// Test projects for the crix tests: checked-in fixtures whose "@MEDIA@" stands for the
// generated media directory, a scratch directory per test, and golden listings.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace CrixTest
{

using TestSupport::TempDir;

// Path of a generated media file.
std::string Media(const std::string& name);

// Writes fixtures/<name> into dir with the media directory filled in; returns its path.
std::string Fixture(const TempDir& dir, const std::string& name);

// Compares text with golden/<name>. With CLIPROW_UPDATE_GOLDEN=1 in the environment the
// golden file is (re)written instead, for a reviewed update.
void ExpectGolden(const std::string& text, const std::string& name);

} // namespace CrixTest
