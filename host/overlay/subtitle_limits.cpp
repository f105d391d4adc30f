#include "host/overlay/subtitle_limits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

namespace Tevlin
{
namespace
{

// ASS's own defaults, taken when a script gives no usable play resolution.
constexpr int kDefaultPlayResY = 288;
constexpr double kMaxScale = 8.0;        // style ScaleX/ScaleY (1.0 = 100 %)
constexpr double kMaxScalePercent = 800; // \fscx, \fscy
constexpr double kMaxBlur = 64;          // \blur, \be and the style's blur
constexpr double kMaxRelativeGrowth = 4; // of the font size by relative \fs in one event

struct TagBound
{
    const char* name;
    double (*max)(int play_h);
};

// Longer names first: "\fscx" must not read as "\fs" followed by "cx".
const TagBound kTagBounds[] = {
    {"fscx", [](int) { return kMaxScalePercent; }}, {"fscy", [](int) { return kMaxScalePercent; }},
    {"fsp", [](int h) { return double(h); }},       {"fs", [](int h) { return 2.0 * h; }},
    {"xbord", [](int h) { return h / 4.0; }},       {"ybord", [](int h) { return h / 4.0; }},
    {"bord", [](int h) { return h / 4.0; }},        {"xshad", [](int h) { return h / 4.0; }},
    {"yshad", [](int h) { return h / 4.0; }},       {"shad", [](int h) { return h / 4.0; }},
    {"blur", [](int) { return kMaxBlur; }},         {"be", [](int) { return kMaxBlur; }},
};

double Clamp(double value, double max)
{
    // Not finite or negative beyond the bound: the bound of the same sign.
    if (!(value <= max))
        return max;
    if (!(value >= -max))
        return -max;
    return value;
}

void ReplaceText(char** field, const std::string& text)
{
    char* copy = strdup(text.c_str());
    if (!copy)
        return;
    std::free(*field);
    *field = copy;
}

// The play height libass will use: 0 fields are derived from the other one or defaulted.
int EffectivePlayHeight(const ASS_Track* track)
{
    if (track->PlayResY > 0)
        return track->PlayResY;
    // In 64 bits: a script may give any int.
    return track->PlayResX > 0 ? static_cast<int>(int64_t{track->PlayResX} * 3 / 4)
                               : kDefaultPlayResY;
}

void LimitStyles(ASS_Track* track)
{
    const int h = EffectivePlayHeight(track);
    for (int i = 0; i < track->n_styles; ++i)
    {
        ASS_Style& s = track->styles[i];
        s.FontSize = Clamp(s.FontSize, 2.0 * h);
        s.ScaleX = Clamp(s.ScaleX, kMaxScale);
        s.ScaleY = Clamp(s.ScaleY, kMaxScale);
        s.Outline = Clamp(s.Outline, h / 4.0);
        s.Shadow = Clamp(s.Shadow, h / 4.0);
        s.Spacing = Clamp(s.Spacing, double(h));
        s.Blur = Clamp(s.Blur, kMaxBlur);
    }
}

// Events beyond kMaxActiveEvents at the same moment get no time on screen, in start order.
void LimitOverlap(ASS_Track* track)
{
    std::vector<int> order(size_t(track->n_events));
    for (int i = 0; i < track->n_events; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [track](int a, int b)
                     { return track->events[a].Start < track->events[b].Start; });
    std::priority_queue<long long, std::vector<long long>, std::greater<long long>> ends;
    for (int index : order)
    {
        ASS_Event& event = track->events[index];
        if (event.Duration <= 0)
            continue;
        while (!ends.empty() && ends.top() <= event.Start)
            ends.pop();
        if (int(ends.size()) >= kMaxActiveEvents)
        {
            event.Duration = 0;
            continue;
        }
        // Start + Duration cannot overflow for libass's 64-bit times within a day's range;
        // larger ones are clamped first.
        ends.push(event.Start > (1ll << 40) || event.Duration > (1ll << 40)
                      ? (1ll << 41)
                      : event.Start + event.Duration);
    }
}

} // namespace

std::string ClampOverrideTags(const std::string& text, int play_h)
{
    // Read as the renderer reads a tag: after the backslash and any spaces, the tag runs to the
    // next '(' or backslash (or the block's end) and is known by how it begins; an argument in
    // parentheses, when there is one, is the one taken, whatever stands between the name and
    // the parenthesis; otherwise the number after the name.
    const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
    std::string out;
    out.reserve(text.size());
    bool in_block = false;
    // How much relative font sizes ("\fs+N": the size times 1 + N/10) have grown it so far.
    double growth = 1.0;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '{')
            in_block = true;
        else if (c == '}')
            in_block = false;
        out += c;
        ++i;
        if (!in_block || c != '\\')
            continue;
        while (i < text.size() && is_space(text[i]))
            out += text[i++];
        const size_t tag_end = text.find_first_of("(\\}", i);
        const size_t token_end = tag_end == std::string::npos ? text.size() : tag_end;
        for (const TagBound& tag : kTagBounds)
        {
            const size_t length = std::strlen(tag.name);
            if (i + length > token_end || text.compare(i, length, tag.name) != 0)
                continue;
            size_t number_at = i + length;
            if (token_end < text.size() && text[token_end] == '(')
            {
                number_at = token_end + 1;
                while (number_at < text.size() && is_space(text[number_at]))
                    ++number_at;
            }
            const char* start = text.c_str() + number_at;
            char* end = nullptr;
            const double value = std::strtod(start, &end);
            if (end == start)
                break; // no number: left as it is
            out.append(text, i, number_at - i);
            const bool relative_size =
                std::strcmp(tag.name, "fs") == 0 && (*start == '+' || *start == '-');
            double bounded = value;
            if (relative_size)
            {
                // Growth beyond kMaxRelativeGrowth in all is taken back to it.
                const double factor = 1.0 + Clamp(value, 1e6) / 10.0;
                if (factor > 1.0 && growth * factor > kMaxRelativeGrowth)
                    bounded = (kMaxRelativeGrowth / growth - 1.0) * 10.0;
                if (factor > 1.0)
                    growth = std::min(growth * factor, kMaxRelativeGrowth);
            }
            else
            {
                bounded = Clamp(value, tag.max(play_h));
            }
            if (bounded == value)
                out.append(start, size_t(end - start));
            else
                out += (relative_size ? "+" : "") + std::to_string(bounded);
            i = number_at + size_t(end - start);
            break;
        }
    }
    return out;
}

void LimitTrack(ASS_Track* track)
{
    if (!track)
        return;
    // A resolution too small to mean anything is taken as not given (libass then derives it
    // from the other one, or takes the defaults); every size would be scaled up by its ratio
    // to the frame.
    if (track->PlayResX != 0 && track->PlayResX < kMinPlayRes)
        track->PlayResX = 0;
    if (track->PlayResY != 0 && track->PlayResY < kMinPlayRes)
        track->PlayResY = 0;
    if (track->PlayResX == 0 && track->PlayResY != 0 &&
        int64_t{track->PlayResY} * 4 / 3 < kMinPlayRes)
        track->PlayResY = 0;
    // Events are removed from the end only, as libass allows.
    while (track->n_events > kMaxSubtitleEvents)
    {
        ass_free_event(track, track->n_events - 1);
        --track->n_events;
    }
    LimitStyles(track);
    for (int i = 0; i < track->n_events; ++i)
    {
        ASS_Event& event = track->events[i];
        if (!event.Text)
            continue;
        std::string text = event.Text;
        if (text.size() > kMaxEventTextBytes)
            text.resize(kMaxEventTextBytes);
        const std::string bounded = ClampOverrideTags(text, EffectivePlayHeight(track));
        if (bounded != event.Text)
            ReplaceText(&event.Text, bounded);
    }
    LimitOverlap(track);
}

} // namespace Tevlin
