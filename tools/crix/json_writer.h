// A small streaming JSON writer for crix's machine-readable output (two-space indentation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Crix
{

class JsonWriter
{
public:
    // Containers; a member of an object is written with Key first.
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(const std::string& key);

    void String(const std::string& value);
    void Int(int64_t value);
    void Double(double value);
    void Bool(bool value);
    void Null();

    // The text written so far, ending with a newline once the outermost container closed.
    const std::string& Text() const { return text_; }

private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void Newline();
    void Escaped(const std::string& value);

    std::string text_;
    std::vector<bool> first_in_level_; // one entry per open container
    bool after_key_ = false;
};

} // namespace Crix
