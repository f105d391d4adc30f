// Parsing of source description strings on the host side.
#include "host/services/source_description.h"

#include <cctype>
#include <climits>

namespace HostServices
{
namespace
{

// Non-empty pieces of text between separators.
std::vector<std::string> Split(const std::string& text, char separator)
{
    // Splits in one pass, dropping empty pieces: "a&&b" gives two pieces. "key=" gives only "key",
    // which the constructor's test for exactly two pieces then passes over.
    std::vector<std::string> parts;
    std::string current;
    for (char c : text)
    {
        if (c == separator)
        {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

constexpr uint32_t kFlagBit = 0x20000000u;

} // namespace

int32_t ReadDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Kept in 64 bits so that a step past the 32-bit range can be seen and cut back. The cap of
    // 2147483648 is one above INT32_MAX because that is the size of INT32_MIN: "-2147483648" comes
    // out exactly, and the same digits without the sign are lowered to INT32_MAX below.
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1; // saturate, keep reading the digits
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

CSourceDescription::CSourceDescription(const std::string& text)
{
    std::string rest = text;
    const size_t scheme_end = text.find("://");
    if (scheme_end != std::string::npos)
    {
        scheme_ = text.substr(0, scheme_end);
        rest = text.substr(scheme_end + 3);
    }
    const size_t query_start = rest.find('?');
    // Without a '?' query_start is npos, and substr then takes the whole rest.
    path_ = rest.substr(0, query_start);
    if (query_start == std::string::npos)
        return;
    for (const std::string& pair : Split(rest.substr(query_start + 1), '&'))
    {
        const std::vector<std::string> kv = Split(pair, '=');
        // "a=b=c" splits into three pieces and is skipped too.
        if (kv.size() != 2)
            continue;
        const std::string& key = kv[0];
        uint32_t kind = Zentro::kStreamNone;
        if (key == "vstreamid")
            kind = Zentro::kStreamVideo;
        else if (key == "astreamid")
            kind = Zentro::kStreamAudio;
        else if (key == "subtitleid")
            kind = Zentro::kStreamSubtitle;
        if (key == "movieid")
        {
            // The last movieid wins, as does the last of a repeated parameter, while repeated
            // stream choices are all kept and StreamId reports the first.
            movie_id_ = ReadDecimal(kv[1]);
        }
        else if (kind != Zentro::kStreamNone)
        {
            const int32_t number = ReadDecimal(kv[1]);
            // Starts as switched off, and a negative number leaves it so.
            Zentro::AVStreamSelection s{Zentro::kStreamOff, kind, false};
            if (number >= 0)
            {
                // Example: 536870915 is 0x20000003, so the flag is set and the id is 3; a plain 3
                // gives the same id without the flag.
                s.flag = (static_cast<uint32_t>(number) & kFlagBit) != 0;
                s.id = static_cast<int32_t>(static_cast<uint32_t>(number) & ~kFlagBit);
            }
            selections_.push_back(s);
        }
        else
        {
            params_[key] = kv[1];
        }
    }
}

std::string CSourceDescription::OpenTarget() const
{
    if (scheme_.empty() || scheme_ == "file")
        return path_;
    return scheme_ + "://" + path_;
}

int32_t CSourceDescription::StreamId(uint32_t kind) const
{
    for (const Zentro::AVStreamSelection& s : selections_)
        if (s.kind == kind)
            return s.id;
    return Zentro::kStreamNotChosen;
}

int64_t CSourceDescription::IntParam(const std::string& key, int64_t fallback) const
{
    const auto it = params_.find(key);
    // The fallback stands in only for an absent key: a value that is present but not a number
    // reads as 0.
    return it == params_.end() ? fallback : ReadDecimal(it->second);
}

} // namespace HostServices
