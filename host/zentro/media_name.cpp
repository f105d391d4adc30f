/*
 * Sorts a name by the text before its first "://", working on the string alone and opening
 * nothing. ClassifyMediaName checks the form of that prefix, lowers it, then tries the file
 * scheme, the network table and FFmpeg's protocol lookup in that order; a name that matches none
 * stays a local path. NetworkProtocols reads the same table, so a name classified as network has a
 * protocol list.
 */
#include "host/zentro/media_name.h"

#include <cctype>
#include <cstring>

extern "C"
{
#include <libavformat/avio.h>
}

namespace Zentro
{
namespace
{

struct NetworkScheme
{
    const char* scheme;
    const char* protocols;
};

constexpr NetworkScheme kNetworkSchemes[] = {
    {"http", "http,tcp"},
    {"https", "https,tls,tcp"},
    {"tcp", "tcp"},
    {"udp", "udp"},
};

// RFC 3986: a letter, then letters, digits, "+", "-" and ".".
bool IsScheme(const std::string& text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

const char* NetworkProtocols(const std::string& scheme)
{
    for (const NetworkScheme& s : kNetworkSchemes)
        if (scheme == s.scheme)
            return s.protocols;
    return nullptr;
}

MediaName ClassifyMediaName(const std::string& name)
{
    MediaName result;
    result.path = name;
    const size_t separator = name.find("://");
    if (separator == std::string::npos || !IsScheme(name.substr(0, separator)))
        return result;
    const std::string scheme = Lower(name.substr(0, separator));
    if (scheme == "file")
    {
        result.path = name.substr(separator + 3);
        return result;
    }
    if (NetworkProtocols(scheme))
    {
        result.kind = MediaNameKind::kNetwork;
        result.scheme = scheme;
        return result;
    }
    // A scheme of no FFmpeg protocol would be read as a file name by FFmpeg too.
    if (!avio_find_protocol_name(name.c_str()))
        return result;
    result.kind = MediaNameKind::kRefusedProtocol;
    result.scheme = scheme;
    return result;
}

} // namespace Zentro
