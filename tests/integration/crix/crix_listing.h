// Reading back what crix prints: the frame listing of "crix frames" and numbers out of
// "crix info --json".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CrixTest
{

struct ListedFrame
{
    bool video = false;
    double time = 0.0;     // ms
    double duration = 0.0; // ms
    uint32_t repeat = 1;   // video: how many grid slots the frame covers
    uint32_t samples = 0;  // audio
    std::string md5;
};

// The frame lines of a listing (comment lines skipped). Throws on a line it cannot read.
std::vector<ListedFrame> ParseListing(const std::string& text);

// The number after the first "key": in JSON text; throws when absent.
double JsonNumber(const std::string& json, const std::string& key, size_t from = 0);
// Where the n-th (from 0) object of the "items" array starts.
size_t JsonItem(const std::string& json, int n);

} // namespace CrixTest
