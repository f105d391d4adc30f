/*
 * Splits text in one left-to-right scan, copying out each non-empty part.
 */
#include "utils/tokenizer.h"

namespace KeltoBased
{

std::vector<std::string> Tokenize(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    while (begin < text.size())
    {
        std::string::size_type end = text.find(separator, begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            parts.emplace_back(text, begin, end - begin);
        // After the last part this exceeds text.size(), which ends the loop.
        begin = end + 1;
    }
    return parts;
}

} // namespace KeltoBased
