// Project files of any content: the reader must refuse or read them without a crash, a leak
// or undefined behaviour, and whatever it read must save and load again, the saved bytes
// settling after the first save. Runs without host services, so nothing is probed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "timeline/cliprow_timeline.h"
#include "zentro/kglobal.h"

namespace
{

// A private directory for the files of one fuzzing process, removed at exit.
struct FuzzDirectory
{
    FuzzDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/cliprow-fuzz-XXXXXX";
        if (!mkdtemp(&path[0]))
            std::abort();
    }
    ~FuzzDirectory()
    {
        for (const char* name : {"input.crix", "first.crix", "second.crix", "third.crix"})
            unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

const FuzzDirectory& WorkDirectory()
{
    static const FuzzDirectory dir;
    return dir;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Saves timeline to path and loads it into a new timeline; aborts when either fails.
std::unique_ptr<Zentro::CCliprowTimeLine> SaveAndLoad(Zentro::CCliprowTimeLine& timeline,
                                                      const std::string& path)
{
    Zentro::IKeltoException* error = GetKeltoException();
    timeline.Save(path.c_str());
    if (error->GetCode() != 0)
        std::abort();
    auto loaded = std::make_unique<Zentro::CCliprowTimeLine>(nullptr);
    loaded->Load(path.c_str());
    if (error->GetCode() != 0 || loaded->items.size() != timeline.items.size())
        std::abort();
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = WorkDirectory().path;
    const std::string input = dir + "/input.crix";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    Zentro::IKeltoException* error = GetKeltoException();
    error->ClearError();
    Zentro::CCliprowTimeLine timeline(nullptr);
    timeline.Load(input.c_str());
    if (error->GetCode() != 0)
        return 0; // refused: the timeline only has to be destructible

    // The first save may round reals to six decimals; from then on the bytes must be stable.
    auto first = SaveAndLoad(timeline, dir + "/first.crix");
    auto second = SaveAndLoad(*first, dir + "/second.crix");
    SaveAndLoad(*second, dir + "/third.crix");
    if (ReadAll(dir + "/second.crix") != ReadAll(dir + "/third.crix"))
        std::abort();
    return 0;
}
