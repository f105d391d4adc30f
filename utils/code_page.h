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

// The same conversion to a named codeset (an iconv name such as "ISO-8859-1"); the
// pass-through codesets above give a plain copy.
bool Utf8ToCodeset(const char* utf8, const char* codeset, std::string* out);

} // namespace KeltoBased
