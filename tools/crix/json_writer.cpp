/*
 * Builds indented JSON by appending to a single string as the calls arrive. Values and keys go
 * through BeforeValue, which writes the comma and line break they need, guided by first_in_level_,
 * a stack whose depth also sets the indentation. Key sets after_key_ so that the next value stays
 * on the key's line. Callers must pair each Begin with its End and write a Key before each member
 * of an object.
 */
#include "tools/crix/json_writer.h"

#include <cmath>
#include <cstdio>

namespace Crix
{

void JsonWriter::Newline()
{
    text_ += '\n';
    text_.append(first_in_level_.size() * 2, ' ');
}

void JsonWriter::BeforeValue()
{
    if (after_key_)
    {
        after_key_ = false;
        return;
    }
    // An outermost value has nothing before it to be separated from.
    if (first_in_level_.empty())
        return;
    if (!first_in_level_.back())
        text_ += ',';
    first_in_level_.back() = false;
    Newline();
}

void JsonWriter::Open(char bracket)
{
    BeforeValue();
    text_ += bracket;
    first_in_level_.push_back(true);
}

void JsonWriter::Close(char bracket)
{
    // The level is popped before the line break, so the bracket lines up with its container's
    // first line. An empty container closes on the same line, as []. A container must be open
    // here.
    const bool empty = first_in_level_.back();
    first_in_level_.pop_back();
    if (!empty)
        Newline();
    text_ += bracket;
    if (first_in_level_.empty())
        text_ += '\n';
}

void JsonWriter::BeginObject()
{
    Open('{');
}

void JsonWriter::EndObject()
{
    Close('}');
}

void JsonWriter::BeginArray()
{
    Open('[');
}

void JsonWriter::EndArray()
{
    Close(']');
}

void JsonWriter::Key(const std::string& key)
{
    BeforeValue();
    Escaped(key);
    text_ += ": ";
    after_key_ = true;
}

void JsonWriter::String(const std::string& value)
{
    BeforeValue();
    Escaped(value);
}

void JsonWriter::Int(int64_t value)
{
    BeforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::Double(double value)
{
    BeforeValue();
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value))
    {
        text_ += "null";
        return;
    }
    char buffer[32];
    // Fifteen significant digits keep 0.1 as 0.1, where seventeen would print 0.10000000000000001.
    std::snprintf(buffer, sizeof(buffer), "%.15g", value);
    text_ += buffer;
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::Null()
{
    BeforeValue();
    text_ += "null";
}

void JsonWriter::Escaped(const std::string& value)
{
    text_ += '"';
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative, which would put them
    // below 0x20; they pass through unchanged.
    for (unsigned char c : value)
    {
        switch (c)
        {
        case '"':
            text_ += "\\\"";
            break;
        case '\\':
            text_ += "\\\\";
            break;
        case '\n':
            text_ += "\\n";
            break;
        case '\r':
            text_ += "\\r";
            break;
        case '\t':
            text_ += "\\t";
            break;
        default:
            if (c < 0x20)
            {
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
                text_ += buffer;
            }
            else
            {
                text_ += static_cast<char>(c);
            }
        }
    }
    text_ += '"';
}

} // namespace Crix
