/*
 * Turns a subtitle document into one of two forms: an ASS script held as text, or a list of timed
 * cues. Parse picks the form; SRT input is cut into blocks at blank lines, and each block passes
 * its times through ParseSrtTime and its lines through SrtTextToAss, which hands what stands
 * between angle brackets to TagToOverride. SetCues supplies finished cues without parsing. Both
 * replace what an earlier document left, so script and cues are not filled together.
 */
#include "host/overlay/subtitle_script.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace Tevlin
{
namespace
{

std::string Trim(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    // The cast matters: isspace is undefined for a negative char, which a byte of UTF-8 text can
    // be.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "#RRGGBB" or "RRGGBB" to ASS "&HBBGGRR&"; empty when it is not a hex colour.
std::string AssColour(std::string value)
{
    if (!value.empty() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1);
    if (!value.empty() && (value.back() == '"' || value.back() == '\''))
        value.pop_back();
    if (!value.empty() && value.front() == '#')
        value = value.substr(1);
    // Named and three-digit colours end here as empty, and TagToOverride then drops the tag.
    if (value.size() != 6)
        return {};
    for (char c : value)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    // ASS wants blue first: "#ff8000" becomes "&H0080ff&".
    return "&H" + value.substr(4, 2) + value.substr(2, 2) + value.substr(0, 2) + "&";
}

// The ASS override for one SRT tag (inside the angle brackets), or "" to drop it.
std::string TagToOverride(const std::string& tag)
{
    const std::string t = Lower(Trim(tag));
    static const char* const simple[] = {"b", "i", "u", "s"};
    for (const char* name : simple)
    {
        // "b" gives "{\b1}" and "/b" gives "{\b0}"; the tag was lowered and trimmed, so "<B >"
        // matches too.
        if (t == name)
            return std::string("{\\") + name + "1}";
        if (t == std::string("/") + name)
            return std::string("{\\") + name + "0}";
    }
    if (t.compare(0, 5, "font ") == 0)
    {
        const size_t pos = t.find("color=");
        if (pos != std::string::npos)
        {
            std::string value = t.substr(pos + 6);
            const size_t end = value.find_first_of(" >");
            const std::string colour = AssColour(value.substr(0, end));
            if (!colour.empty())
                return "{\\c" + colour + "}";
        }
        return {};
    }
    // An override without a value goes back to the colour of the cue's style.
    if (t == "/font")
        return "{\\c}";
    return {};
}

bool IsTimingLine(const std::string& line)
{
    return line.find("-->") != std::string::npos;
}

} // namespace

int64_t CSubtitleScript::ParseSrtTime(const std::string& text)
{
    int h = 0, m = 0, s = 0, ms = 0;
    char sep = 0;
    int consumed = 0;
    const std::string t = Trim(text);
    // %n is not counted in the five results; it stores how far the scan came, so that text left
    // over after the milliseconds is refused below. "00:01:02,500" gives (1 * 60 + 2) * 1000 + 500
    // = 62500.
    if (std::sscanf(t.c_str(), "%d:%d:%d%c%d%n", &h, &m, &s, &sep, &ms, &consumed) != 5)
        return -1;
    if ((sep != ',' && sep != '.') || h < 0 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 ||
        ms > 999 || static_cast<size_t>(consumed) != t.size())
        return -1;
    return ((int64_t(h) * 60 + m) * 60 + s) * 1000 + ms;
}

std::string CSubtitleScript::SrtTextToAss(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r')
            continue;
        if (c == '\n')
        {
            out += "\\N";
            continue;
        }
        if (c == '<')
        {
            const size_t close = text.find('>', i);
            // A '<' with no '>' after it is plain text and is copied as it stands.
            if (close != std::string::npos)
            {
                out += TagToOverride(text.substr(i + 1, close - i - 1));
                i = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void CSubtitleScript::SetCues(std::vector<SubtitleCue> cues)
{
    is_ass_ = false;
    ass_script_.clear();
    cues_ = std::move(cues);
}

bool CSubtitleScript::Parse(const std::string& input)
{
    is_ass_ = false;
    ass_script_.clear();
    cues_.clear();
    std::string content = input;
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        content = content.substr(3);
    // The search runs on a lowered copy, so any spelling of the section name counts, while the
    // script that is kept retains its case.
    if (Lower(content).find("[script info]") != std::string::npos)
    {
        is_ass_ = true;
        ass_script_ = content;
        return true;
    }

    // SRT: blocks of an optional number, a timing line and text lines, separated by blank
    // lines. A block without a valid timing line is skipped rather than failing the file, the
    // way players treat hand-edited files.
    std::istringstream in(content);
    std::string line;
    std::vector<std::string> block;
    auto flush = [this, &block]()
    {
        // Lines before the timing line, such as the cue number, are passed over whatever they
        // hold.
        size_t timing = 0;
        while (timing < block.size() && !IsTimingLine(block[timing]))
            ++timing;
        if (timing < block.size())
        {
            const std::string& t = block[timing];
            const size_t arrow = t.find("-->");
            std::string end_text = t.substr(arrow + 3);
            // Position hints after the end time ("X1:... Y1:...") are ignored.
            end_text = Trim(end_text);
            // ParseSrtTime refuses trailing text, so the end time must be cut off at the first
            // space.
            const size_t space = end_text.find(' ');
            if (space != std::string::npos)
                end_text = end_text.substr(0, space);
            const int64_t start = ParseSrtTime(t.substr(0, arrow));
            const int64_t end = ParseSrtTime(end_text);
            // A malformed time is -1. The first test catches a bad start; a bad end fails the
            // second, as it can not exceed a start of 0 or more.
            if (start >= 0 && end > start)
            {
                std::string text;
                for (size_t i = timing + 1; i < block.size(); ++i)
                {
                    if (!text.empty())
                        text += '\n';
                    text += block[i];
                }
                cues_.push_back({start, end, SrtTextToAss(text)});
            }
        }
        block.clear();
    };
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line of spaces alone also ends the block.
        if (Trim(line).empty())
            flush();
        else
            block.push_back(line);
    }
    // The last block may have no blank line after it.
    flush();
    return !cues_.empty();
}

} // namespace Tevlin
