// Projects that name one another: the input holds three project files (separated by a NUL
// byte) a.crix, b.crix and c.crix in one directory, whose items may name each other by any
// spelling. Opened and played through the reference host, nesting must end (the loop and depth
// checks), and nothing may crash, whatever the projects say.
#include <cstddef>
#include <cstdint>
#include <string>

extern "C"
{
#include <libavutil/log.h>
}

#include "fuzz_support.h"
#include "zentro/host.h"
#include "zentro/kglobal.h"
#include "zentro/reference_host.h"

namespace
{

// "@A@", "@B@" and "@C@" stand for the paths of the three projects.
std::string Expand(std::string text, const std::string& dir)
{
    for (const char* key : {"@A@", "@B@", "@C@"})
    {
        const std::string path = dir + "/" + char('a' + (key[1] - 'A')) + ".crix";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        {
            text.replace(at, 3, path);
            at += path.size();
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Zentro::IAVHost* host = CreateReferenceHost();
    static const std::string a = CliprowFuzz::WorkFile("a.crix");
    static const std::string b = CliprowFuzz::WorkFile("b.crix");
    static const std::string c = CliprowFuzz::WorkFile("c.crix");
    static const std::string dir = a.substr(0, a.rfind('/'));
    av_log_set_level(AV_LOG_QUIET);
    if (!host)
        return 0;
    std::string first, rest, second, third;
    CliprowFuzz::SplitAt(data, size, '\0', &first, &rest);
    CliprowFuzz::SplitAt(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), '\0', &second,
                         &third);
    const std::string texts[] = {Expand(first, dir), Expand(second, dir), Expand(third, dir)};
    const std::string* paths[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
        CliprowFuzz::WriteBytes(*paths[i], reinterpret_cast<const uint8_t*>(texts[i].data()),
                                texts[i].size());
    if (Zentro::IAVSource* source =
            host->OpenSource(a.c_str(), "", nullptr, nullptr, nullptr, nullptr))
    {
        Zentro::AVReadResult result;
        for (int i = 0; i < 64; ++i)
        {
            Zentro::InitReadResult(&result);
            if (!source->ReadFrame(&result, 0, 0))
                break;
        }
        source->Release();
    }
    GetKeltoException()->ClearError();
    return 0;
}
