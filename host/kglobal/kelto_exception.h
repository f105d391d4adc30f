// The per-thread error object of the global-services library.
#pragma once

#include <cstdint>
#include <string>

#include "zentro/interfaces.h"

namespace KeltoBased
{

// The pointers from GetMessage and GetFile point into the member strings, so a later SetError may
// invalidate them. There is no lock: GetKeltoException gives each thread its own object.
class CKeltoException final : public Zentro::IKeltoException
{
public:
    uint32_t GetCode() override { return code_; }
    const char* GetMessage() override { return message_.c_str(); }
    const char* GetFile(uint32_t* line) override;
    void SetError(uint32_t code, const char* message, uint32_t line, const char* file) override;
    void ClearError() override;
    void CopyFrom(Zentro::IKeltoException* other) override;

private:
    uint32_t code_ = 0;
    std::string message_;
    uint32_t line_ = 0;
    std::string file_;
};

} // namespace KeltoBased
