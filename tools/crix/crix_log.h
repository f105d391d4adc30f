// crix's own warnings and notes, shown by the level of the host's logger as the host's own
// lines are (--log-level, -v, KELTO_LOG_LEVEL): warnings from "warning" up, notes from
// "notice" up; "quiet" and "error" show neither. A failure's closing "error CODE: MESSAGE"
// is the command's result and always shows.
#pragma once

#include <cstdio>
#include <string>

namespace Crix
{

// "warning: MESSAGE" on standard error.
void Warn(const std::string& message);

// "note: MESSAGE" on out (standard output when it carries no data, else standard error).
void Note(const std::string& message, FILE* out = stderr);

} // namespace Crix
