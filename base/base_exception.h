// CBaseException: the plug-in's exception. It carries the same state as the per-thread error
// object so that errors move between the two in either direction.
#pragma once

#include <cstdint>
#include <string>

#include "zentro/interfaces.h"

namespace Zentro
{

class CBaseException : public IKeltoException
{
public:
    // A null message or file gives empty text.
    CBaseException(uint32_t code, const char* message, uint32_t line, const char* file);
    // Takes file, line, message and code of another error object (a host error passing through).
    explicit CBaseException(IKeltoException& other);
    CBaseException(const CBaseException& other);
    CBaseException& operator=(const CBaseException& other);
    virtual ~CBaseException() = default;

    uint32_t GetCode() override;
    const char* GetMessage() override;
    const char* GetFile(uint32_t* line) override;
    void SetError(uint32_t code, const char* message, uint32_t line, const char* file) override;
    void ClearError() override;
    void CopyFrom(IKeltoException* other) override;

private:
    uint32_t code_ = 0;
    std::string message_;
    uint32_t line_ = 0;
    std::string file_;
};

// Throws CBaseException(code, printf-formatted message) raised at module:line.
[[noreturn]] void RaiseError(const char* module, uint32_t line, uint32_t code, const char* format,
                             ...) __attribute__((format(printf, 4, 5)));

// After a host call failed: raises the host's error when the thread's error object holds one,
// otherwise code with the formatted message.
[[noreturn]] void RaiseHostErrorOr(const char* module, uint32_t line, uint32_t code,
                                   const char* format, ...) __attribute__((format(printf, 4, 5)));

// Keeps the thread's error object as it was across a call that clears or sets it (the utility
// library's file test clears it), so that an error the host has not read yet survives.
class CThreadErrorKeeper
{
public:
    CThreadErrorKeeper();
    ~CThreadErrorKeeper();
    CThreadErrorKeeper(const CThreadErrorKeeper&) = delete;
    CThreadErrorKeeper& operator=(const CThreadErrorKeeper&) = delete;

private:
    CBaseException saved_{0, nullptr, 0, nullptr};
};

// The thread's error object as it was before a host call. A host call that fails without
// recording anything leaves it unchanged, and an error still there from earlier (a refused
// edit the host never read) is then no reason for the failure.
class CHostErrorMark
{
public:
    CHostErrorMark();
    // Whether the object now holds something else than when marked.
    bool Changed() const;

private:
    uint32_t code_ = 0;
    uint32_t line_ = 0;
    std::string message_;
    std::string file_;
};

// The same, taking only what the host recorded since mark: otherwise code with the message.
[[noreturn]] void RaiseHostErrorOr(const CHostErrorMark& mark, const char* module, uint32_t line,
                                   uint32_t code, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

} // namespace Zentro

// Module names recorded with errors and log lines.
#define CLIPROW_MODULE "CliprowImporter"
#define CLIPROW_RAISE(code, ...) ::Zentro::RaiseError(CLIPROW_MODULE, __LINE__, (code), __VA_ARGS__)
