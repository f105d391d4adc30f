/*
 * Carries the identity of one rendered segment through a media file's metadata. PartMetadata turns
 * a PartInfo into key and value strings, and ReadPartInfo rebuilds the PartInfo from such pairs,
 * accepting keys in either case. Both sides share the key constants, and numeric pairs written by
 * Pair are parsed by ReadPair with the same separator. Plan, segment and range are required when
 * reading; the rate with its slots and the audio settings are optional.
 */
#include "tools/crix/segment_part.h"

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace Crix
{

namespace
{

constexpr char kPlan[] = "cliprow_plan";
constexpr char kSegment[] = "cliprow_segment";
constexpr char kRange[] = "cliprow_range";
constexpr char kSlots[] = "cliprow_slots";
constexpr char kRate[] = "cliprow_rate";
constexpr char kAudioCodec[] = "cliprow_audio_codec";
constexpr char kAudioBitrate[] = "cliprow_audio_bitrate";

std::string Pair(int64_t a, int64_t b, const char* separator)
{
    return std::to_string(a) + separator + std::to_string(b);
}

// "A<separator>B" with two decimal integers and nothing else.
bool ReadPair(const std::string& text, const char* separator, int64_t* a, int64_t* b)
{
    // The separator becomes part of the scanf format, so it must hold no percent sign.
    char format[32];
    std::snprintf(format, sizeof(format), "%%" SCNd64 "%s%%" SCNd64 "%%n", separator);
    int used = 0;
    // %n is not counted in sscanf's result but records the characters consumed: "3/8" gives 2 and
    // used 3, while "3/8x" also gives 2 but has size 4 and is refused.
    return std::sscanf(text.c_str(), format, a, b, &used) == 2 &&
           static_cast<size_t>(used) == text.size();
}

} // namespace

std::string PartInfo::Name() const
{
    return "segment " + Pair(index, count, "/") + " of plan " + plan;
}

std::vector<std::pair<std::string, std::string>> PartMetadata(const PartInfo& info)
{
    std::vector<std::pair<std::string, std::string>> pairs = {
        {kPlan, info.plan},
        {kSegment, Pair(info.index, info.count, "/")},
        {kRange, Pair(info.from_ms, info.to_ms, "..")},
    };
    if (info.rate_num)
    {
        pairs.emplace_back(kSlots, Pair(info.first_slot, info.end_slot, ".."));
        pairs.emplace_back(kRate, Pair(info.rate_num, info.rate_den, "/"));
    }
    if (!info.audio_codec.empty())
    {
        pairs.emplace_back(kAudioCodec, info.audio_codec);
        pairs.emplace_back(kAudioBitrate, std::to_string(info.audio_bitrate));
    }
    return pairs;
}

bool ReadPartInfo(const std::vector<std::pair<std::string, std::string>>& metadata, PartInfo* info)
{
    // Matroska gives the keys back in capitals.
    std::map<std::string, std::string> values;
    for (const auto& pair : metadata)
    {
        std::string key = pair.first;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // emplace keeps the first value when two keys differ only in case.
        values.emplace(key, pair.second);
    }
    auto get = [&](const char* key)
    {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    // Filled locally, so a false return leaves *info untouched.
    PartInfo part;
    part.plan = get(kPlan);
    int64_t index = 0;
    int64_t count = 0;
    // Segments count from 1, and the limit on count keeps both casts to int lossless.
    if (part.plan.empty() || !ReadPair(get(kSegment), "/", &index, &count) || index < 1 ||
        count < index || count > 1000000 ||
        !ReadPair(get(kRange), "..", &part.from_ms, &part.to_ms))
        return false;
    part.index = static_cast<int>(index);
    part.count = static_cast<int>(count);
    int64_t num = 0;
    int64_t den = 0;
    // A missing or malformed rate or slots pair does not reject the part; the rate is just not
    // set.
    if (ReadPair(get(kRate), "/", &num, &den) && num > 0 && den > 0 && num <= UINT32_MAX &&
        den <= UINT32_MAX && ReadPair(get(kSlots), "..", &part.first_slot, &part.end_slot))
    {
        part.rate_num = static_cast<uint32_t>(num);
        part.rate_den = static_cast<uint32_t>(den);
    }
    part.audio_codec = get(kAudioCodec);
    const std::string bitrate = get(kAudioBitrate);
    part.audio_bitrate = bitrate.empty() ? 0 : std::strtoll(bitrate.c_str(), nullptr, 10);
    *info = part;
    return true;
}

} // namespace Crix
