// The two ways a crix command fails: a failure of the work itself (exit status 1, printed as
// "error CODE: MESSAGE") and wrong usage (exit status 2).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Crix
{

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A failed operation, with the code and message of the error object that reported it (or of
// crix itself when no host object was involved).
class CommandError : public std::runtime_error
{
public:
    CommandError(uint32_t code, const std::string& message);
    uint32_t Code() const { return code_; }

private:
    uint32_t code_;
};

// Bad arguments: an unknown option, a missing value, a value that does not parse.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const std::string& message);
};

// Throws a CommandError built from the calling thread's error object. `context` (for example
// "item 2 (a.mp4)") is appended to the message in parentheses when not empty. When the error
// object holds no code, fallback_code and fallback_message are used instead.
[[noreturn]] void RaiseFromErrorObject(const std::string& context, uint32_t fallback_code,
                                       const std::string& fallback_message);

// Clears the calling thread's error object, so that a later failure can be told from a code
// left by an earlier call.
void ClearErrorObject();

// The code in the calling thread's error object (0: none) and its message.
uint32_t ErrorObjectCode();
std::string ErrorObjectMessage();

} // namespace Crix
