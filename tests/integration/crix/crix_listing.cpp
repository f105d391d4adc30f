/*
 * Turns crix's text output into values a test can compare. ParseListing reads frame listings
 * through Field; JsonItem gives an offset that JsonNumber can start from. An absent key or item
 * throws std::runtime_error, but text that is no number reads as 0.
 */
#include "crix_listing.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace CrixTest
{

namespace
{

// The text after "key=" up to the next space.
std::string Field(const std::string& line, const std::string& key)
{
    // The leading space keeps a key from matching the tail of a longer one.
    const std::string marker = " " + key + "=";
    size_t at = line.find(marker);
    if (at == std::string::npos)
        throw std::runtime_error("no " + key + " in listing line: " + line);
    at += marker.size();
    // For the last field find gives npos, and substr cuts the oversized count at the line's end.
    return line.substr(at, line.find(' ', at) - at);
}

} // namespace

std::vector<ListedFrame> ParseListing(const std::string& text)
{
    std::vector<ListedFrame> frames;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        ListedFrame frame;
        frame.video = line.compare(0, 6, "video ") == 0;
        if (!frame.video && line.compare(0, 6, "audio ") != 0)
            throw std::runtime_error("unexpected listing line: " + line);
        frame.time = std::atof(Field(line, "time").c_str());
        frame.duration = std::atof(Field(line, "dur").c_str());
        frame.md5 = Field(line, "md5");
        if (frame.video)
            frame.repeat = static_cast<uint32_t>(std::atoi(Field(line, "repeat").c_str()));
        else
            frame.samples = static_cast<uint32_t>(std::atoi(Field(line, "samples").c_str()));
        frames.push_back(frame);
    }
    return frames;
}

// Takes the first match at or after from, even one in a later item.
double JsonNumber(const std::string& json, const std::string& key, size_t from)
{
    const std::string marker = "\"" + key + "\": ";
    size_t at = json.find(marker, from);
    if (at == std::string::npos)
        throw std::runtime_error("no \"" + key + "\" in " + json);
    return std::atof(json.c_str() + at + marker.size());
}

// Counts from zero: n = 1 stops at the second "index" after "items". Searching from at + 1 steps
// past the previous hit.
size_t JsonItem(const std::string& json, int n)
{
    size_t at = json.find("\"items\"");
    for (int i = 0; at != std::string::npos && i <= n; ++i)
        at = json.find("\"index\": ", at + 1);
    if (at == std::string::npos)
        throw std::runtime_error("no item " + std::to_string(n) + " in " + json);
    return at;
}

} // namespace CrixTest
