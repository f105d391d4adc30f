// cliprow-testmedia OUTDIR: writes the test suite's media into OUTDIR.
#include <cstdio>
#include <exception>

#include "tests/media/test_media.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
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
