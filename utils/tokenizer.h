// Splitting text at a separator character.
#pragma once

#include <string>
#include <vector>

namespace KeltoBased
{

// The parts of text between separators, in order. Empty parts are dropped, so runs of
// separators and separators at either end give no parts: "a==b" -> {"a", "b"}, "=b" -> {"b"},
// "a=b=c" -> {"a", "b", "c"}, "" -> {}.
std::vector<std::string> Tokenize(const std::string& text, char separator);

} // namespace KeltoBased
