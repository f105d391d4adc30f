#include "utils/code_page.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace KeltoBased
{

namespace
{

struct IconvClose
{
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvClose>;

bool IsPassThroughCodeset(const char* codeset)
{
    // glibc names the "C" locale's codeset ANSI_X3.4-1968; a program that never chose a locale
    // has no narrow code page of its own, and the file system takes the bytes as they are.
    static const char* const kPassThrough[] = {"UTF-8", "UTF8", "ANSI_X3.4-1968", "ASCII",
                                               "US-ASCII"};
    if (!codeset || !*codeset)
        return true;
    for (const char* name : kPassThrough)
    {
        if (strcasecmp(codeset, name) == 0)
            return true;
    }
    return false;
}

} // namespace

bool Utf8ToNarrow(const char* utf8, std::string* out)
{
    return Utf8ToCodeset(utf8, nl_langinfo(CODESET), out);
}

bool Utf8ToCodeset(const char* utf8, const char* codeset, std::string* out)
{
    if (!out)
        return false;
    out->clear();
    if (!utf8)
        return false;

    if (IsPassThroughCodeset(codeset))
    {
        out->assign(utf8);
        return true;
    }

    const iconv_t raw = iconv_open(codeset, "UTF-8");
    if (raw == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)))
        return false;
    IconvHandle cd(raw);

    size_t in_left = std::strlen(utf8);
    // iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(utf8);
    std::string result;
    char chunk[256];
    // First the text, then (in == null) the reset sequence of a stateful target encoding.
    for (bool flushing = false;;)
    {
        char* dst = chunk;
        size_t out_left = sizeof chunk;
        const size_t rc =
            flushing ? iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, &dst, &out_left)
                     : iconv(static_cast<iconv_t>(cd.get()), &in, &in_left, &dst, &out_left);
        result.append(chunk, static_cast<size_t>(dst - chunk));
        if (rc == static_cast<size_t>(-1))
        {
            if (errno == E2BIG)
                continue;
            return false; // EILSEQ: not representable; EINVAL: truncated UTF-8 sequence
        }
        if (flushing)
            break;
        flushing = true;
    }
    out->swap(result);
    return true;
}

} // namespace KeltoBased
