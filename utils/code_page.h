// Text conversion from UTF-8 (the host's encoding of paths) to the process's narrow code page,
// the encoding the C library's file functions expect.
#pragma once

#include <string>

namespace KeltoBased
{

// Converts utf8 to the codeset of the current C locale (nl_langinfo(CODESET)). A UTF-8 codeset
// gives a plain copy; so does the untouched "C"/"POSIX" locale (ASCII), where file names are
// plain bytes that the system does not interpret. Returns false, leaving *out empty, for a null
// argument or text the codeset cannot represent.
bool Utf8ToNarrow(const char* utf8, std::string* out);

// The same conversion to a named codeset; the pass-through codesets above give a plain copy.
// On POSIX systems the name is an iconv name ("ISO-8859-1"); on Windows "UTF-8" or "CP" and a
// code page number ("CP28591"), and Utf8ToNarrow converts to the ANSI code page (GetACP)
// through UTF-16, refusing characters that have no code there rather than taking look-alikes.
bool Utf8ToCodeset(const char* utf8, const char* codeset, std::string* out);

} // namespace KeltoBased
