#include "tools/crix/source_string.h"

#include <cstdlib>
#include <vector>

namespace Crix
{

namespace
{

int32_t DecodeSelection(const std::string& value)
{
    int32_t number = std::atoi(value.c_str());
    // Bit 29 is a flag carried with the choice, not part of the id.
    return number < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(number) & 0xDFFFFFFFu);
}

// Parts between separators; runs of separators and separators at the ends give no parts.
std::vector<std::string> SplitNonEmpty(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text)
    {
        if (c != separator)
        {
            current += c;
            continue;
        }
        if (!current.empty())
            parts.push_back(current);
        current.clear();
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

} // namespace

SourceString::SourceString(const std::string& text)
{
    std::string rest = text;
    size_t scheme_end = rest.find("://");
    if (scheme_end != std::string::npos)
        rest = rest.substr(scheme_end + 3);
    size_t query_start = rest.find('?');
    path_ = rest.substr(0, query_start);
    if (query_start == std::string::npos)
        return;

    std::string query = rest.substr(query_start + 1);
    size_t pos = 0;
    while (pos <= query.size())
    {
        size_t end = query.find('&', pos);
        std::string pair = query.substr(pos, end == std::string::npos ? end : end - pos);
        std::vector<std::string> parts = SplitNonEmpty(pair, '=');
        // A pair counts only when it splits into exactly a key and a value, as in the plug-in.
        if (parts.size() == 2)
        {
            const std::string& key = parts[0];
            const std::string& value = parts[1];
            if (key == "movieid")
                movie_id_ = std::atoi(value.c_str());
            else if (key == "vstreamid" && video_id_ == -2)
                video_id_ = DecodeSelection(value);
            else if (key == "astreamid" && audio_id_ == -2)
                audio_id_ = DecodeSelection(value);
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
}

} // namespace Crix
