/*
 * Looks members up in a parsed rapidjson tree, writes single key and value pairs, and prepares raw
 * text for the parser. The typed lookups all go through Member, so a value that is no object and
 * an absent member end the same way: null, false or the caller's fallback. The pointers handed
 * back point into the tree, so they hold only while its document lives unchanged.
 */
#include "interchange/otio_json.h"

#include <cctype>
#include <cmath>

namespace Interchange
{

const JsonValue* Member(const JsonValue& value, const char* name)
{
    if (!value.IsObject())
        return nullptr;
    const auto found = value.FindMember(name);
    return found == value.MemberEnd() ? nullptr : &found->value;
}

const JsonValue* ObjectMember(const JsonValue& value, const char* name)
{
    const JsonValue* member = Member(value, name);
    return member && member->IsObject() ? member : nullptr;
}

const JsonValue* ArrayMember(const JsonValue& value, const char* name)
{
    const JsonValue* member = Member(value, name);
    return member && member->IsArray() ? member : nullptr;
}

std::string StringMember(const JsonValue& value, const char* name, const std::string& fallback)
{
    const JsonValue* member = Member(value, name);
    if (!member || !member->IsString())
        return fallback;
    // The length is passed along because JSON text may hold an escaped NUL, at which a plain C
    // string would stop.
    return std::string(member->GetString(), member->GetStringLength());
}

bool NumberMember(const JsonValue& value, const char* name, double* out)
{
    const JsonValue* member = Member(value, name);
    if (!member || !member->IsNumber())
        return false;
    *out = member->GetDouble();
    return true;
}

int64_t IntMember(const JsonValue& value, const char* name, int64_t fallback, int64_t low,
                  int64_t high)
{
    const JsonValue* member = Member(value, name);
    if (!member || !member->IsNumber())
        return fallback;
    int64_t result = 0;
    if (member->IsInt64())
        result = member->GetInt64();
    else
    {
        // A whole number may be written as a float: 24.0 gives 24, while 24.5 yields the fallback.
        // The 9.2e18 bounds lie just inside int64_t, whose limit is about 9.22e18, since casting a
        // double beyond it is undefined.
        const double d = member->GetDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < -9.2e18 || d > 9.2e18)
            return fallback;
        result = static_cast<int64_t>(d);
    }
    return result < low || result > high ? fallback : result;
}

bool BoolMember(const JsonValue& value, const char* name, bool fallback)
{
    const JsonValue* member = Member(value, name);
    return member && member->IsBool() ? member->GetBool() : fallback;
}

void WriteString(JsonWriter& writer, const char* name, const std::string& text)
{
    writer.Key(name);
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

void WriteInt(JsonWriter& writer, const char* name, int64_t value)
{
    writer.Key(name);
    writer.Int64(value);
}

void WriteDouble(JsonWriter& writer, const char* name, double value)
{
    writer.Key(name);
    writer.Double(value);
}

void WriteBool(JsonWriter& writer, const char* name, bool value)
{
    writer.Key(name);
    writer.Bool(value);
}

// Scans the raw text once, before parsing, and builds a copy only when a token needs quotes. The
// stretch from copied up to the token is appended first, so {"a":1e999} becomes {"a":"1e999"} and
// the rest stays byte for byte.
std::string QuoteHugeNumbers(const std::string& text)
{
    std::string out;
    bool changed = false;
    size_t i = 0;
    const size_t n = text.size();
    size_t copied = 0;
    while (i < n)
    {
        const char c = text[i];
        // Digits inside strings must stay as they are: quotes added there would break the JSON.
        if (c == '"')
        {
            // Skip the string, escapes included.
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            ++i;
            continue;
        }
        if (c != '-' && !std::isdigit(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        const size_t start = i;
        if (text[i] == '-')
            ++i;
        size_t int_digits = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++int_digits;
        if (i < n && text[i] == '.')
            for (++i; i < n && std::isdigit(static_cast<unsigned char>(text[i]));)
                ++i;
        size_t exp_digits = 0;
        long exponent = 0;
        if (i < n && (text[i] == 'e' || text[i] == 'E'))
        {
            ++i;
            if (i < n && (text[i] == '+' || text[i] == '-'))
                ++i;
            // Capping the growth keeps a very long exponent from overflowing long.
            for (; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++exp_digits)
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[i] - '0');
        }
        // The sign of the exponent plays no part, so 1e-400 is quoted just like 1e400, and more
        // than three exponent digits suffice whatever their value.
        if (int_digits > 300 || exp_digits > 3 || exponent > 300)
        {
            out.append(text, copied, start - copied);
            out += '"';
            out.append(text, start, i - start);
            out += '"';
            copied = i;
            changed = true;
        }
    }
    if (!changed)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace Interchange
