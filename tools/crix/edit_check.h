// Turning a refused edit into a CommandError with the editing interface's code and message.
#pragma once

#include <string>

namespace Crix
{

// Throws CommandError from the thread's error object (with `context`) when ok is false.
void RequireEdit(bool ok, const std::string& context);

} // namespace Crix
