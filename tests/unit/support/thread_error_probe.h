// Reading and seeding the calling thread's error object in tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "zentro/kglobal.h"

namespace cliprow_test
{

struct ThreadErrorState
{
    uint32_t code = 0;
    std::string message;
    std::string file;
    uint32_t line = 0;
};

// A snapshot of the calling thread's error object.
inline ThreadErrorState ThreadError()
{
    Zentro::IKeltoException* error = GetKeltoException();
    ThreadErrorState state;
    state.code = error->GetCode();
    state.message = error->GetMessage();
    state.file = error->GetFile(&state.line);
    return state;
}

// Puts a recognisable error into the thread's object, so a test can tell whether an operation
// touched it.
constexpr uint32_t kSeedCode = 4242;
inline void SeedThreadError()
{
    GetKeltoException()->SetError(kSeedCode, "seed", 7, "seed_module");
}

inline bool ThreadErrorIsSeed()
{
    const ThreadErrorState state = ThreadError();
    return state.code == kSeedCode && state.message == "seed" && state.file == "seed_module";
}

inline std::ostream& operator<<(std::ostream& out, const ThreadErrorState& state)
{
    return out << state.code << " \"" << state.message << "\" at " << state.file << ":"
               << state.line;
}

} // namespace cliprow_test
