// JSON helpers of the OpenTimelineIO reader and writer (rapidjson): looking members up with
// their types checked, and the writer type.
#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace Interchange
{

using JsonValue = rapidjson::Value;
using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// The member of an object, or null when value is no object or has no such member.
const JsonValue* Member(const JsonValue& value, const char* name);
// The member when it is an object / an array / a string / a number / a boolean, else null.
const JsonValue* ObjectMember(const JsonValue& value, const char* name);
const JsonValue* ArrayMember(const JsonValue& value, const char* name);
// A string member's text, or fallback.
std::string StringMember(const JsonValue& value, const char* name,
                         const std::string& fallback = "");
// A number member as a double; false (out untouched) when absent or not a number.
bool NumberMember(const JsonValue& value, const char* name, double* out);
// A number member that is a whole number within [low, high]; fallback otherwise.
int64_t IntMember(const JsonValue& value, const char* name, int64_t fallback, int64_t low,
                  int64_t high);
bool BoolMember(const JsonValue& value, const char* name, bool fallback);

// Writes "name": text / number / boolean.
void WriteString(JsonWriter& writer, const char* name, const std::string& text);
void WriteInt(JsonWriter& writer, const char* name, int64_t value);
void WriteDouble(JsonWriter& writer, const char* name, double value);
void WriteBool(JsonWriter& writer, const char* name, bool value);

// The text with every number token that no double holds (more than 300 digits before the
// point, an exponent beyond 300) turned into a string, so that a timeline whose metadata holds
// a huge integer still parses: crix reads none of them as a number.
std::string QuoteHugeNumbers(const std::string& text);

} // namespace Interchange
