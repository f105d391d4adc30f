// cliprow-testmedia OUTDIR: writes the test suite's media into OUTDIR.
#include <cstdio>
#include <cstring>
#include <exception>

#include "tests/media/test_media.h"

int main(int argc, char** argv)
{
    const bool help =
        argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    // An option is not a directory name: "--help" would otherwise become one, full of media.
    if (argc != 2 || argv[1][0] == '-')
    {
        std::fprintf(help ? stdout : stderr, "usage: %s OUTDIR\n", argv[0]);
        return help ? 0 : 2;
    }
    try
    {
        TestMedia::GenerateAll(argv[1]);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "cliprow-testmedia: %s\n", e.what());
        return 1;
    }
    return 0;
}
