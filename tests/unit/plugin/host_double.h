// A host services object for tests that never need the host to do anything: every operation
// answers "nothing" and counts the call.
#pragma once

#include "zentro/host.h"

namespace cliprow_test
{

// Tests read the counter to show that the importer did not turn to the host, which is why even the
// reserved slots count.
class NullHost final : public Zentro::IAVHost
{
public:
    void* Reserved0() override { return Count(); }
    Zentro::IAVImporter* CreateImporterByName(const char*) override { return Count(); }
    Zentro::IAVImporter* CreateImporterByFile(const char*) override { return Count(); }
    void* Reserved3() override { return Count(); }
    void* Reserved4() override { return Count(); }
    void* Reserved5() override { return Count(); }
    Zentro::IAVSource* OpenSource(const char*, const char*, int32_t*, int32_t*, int32_t*,
                                  Zentro::AVMovieInfo**) override
    {
        return Count();
    }
    void* Reserved7() override { return Count(); }
    void* Reserved8() override { return Count(); }
    Zentro::IAVVideoObject* CreateObject(const char*) override { return Count(); }
    void* Reserved10() override { return Count(); }
    void* Reserved11() override { return Count(); }
    void* Reserved12() override { return Count(); }
    void* Reserved13() override { return Count(); }
    void* Reserved14() override { return Count(); }
    void* Reserved15() override { return Count(); }
    void* Reserved16() override { return Count(); }
    void* Reserved17() override { return Count(); }
    bool GetSetting(const char*, char*, uint32_t*) override
    {
        // A null pointer does not convert implicitly to the bool result, so the count and the
        // answer are separate steps here. The caller's buffer and size are left as they were.
        Count();
        return false;
    }

    // A plain int without locking, so threads that run at the same time each need a host of their
    // own.
    int calls = 0;

private:
    // Returning std::nullptr_t lets one helper serve every pointer-returning operation, whatever
    // its type.
    std::nullptr_t Count()
    {
        ++calls;
        return nullptr;
    }
};

} // namespace cliprow_test
