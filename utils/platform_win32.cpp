// The Windows forms of the platform pieces: code pages through UTF-16 with
// MultiByteToWideChar / WideCharToMultiByte, the file test on file attributes, the atomic save
// with MoveFileExW, run-time loading with LoadLibraryW and the lock on a slim reader/writer
// lock.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <windows.h>

#include "base/guard.h"
#include "utils/atomic_file.h"
#include "utils/code_page.h"
#include "utils/file_read.h"
#include "utils/file_test.h"
#include "utils/platform.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

#define SYSUTILS_MODULE "sysutils"

namespace KeltoBased
{

namespace
{

// UTF-16 from text in code page `code_page`; false for text that is not valid in it.
bool ToWide(const char* text, UINT code_page, std::wstring* out)
{
    out->clear();
    if (!*text)
        return true;
    const DWORD flags = MB_ERR_INVALID_CHARS;
    const int length = MultiByteToWideChar(code_page, flags, text, -1, nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(code_page, flags, text, -1, &wide[0], length) != length)
        return false;
    wide.resize(static_cast<size_t>(length) - 1);
    out->swap(wide);
    return true;
}

// Text in code page `code_page` from UTF-16; false when a character has no code there (no
// best-fit look-alikes: a path must name the file it was given).
bool FromWide(const std::wstring& wide, UINT code_page, std::string* out)
{
    out->clear();
    if (wide.empty())
        return true;
    // The UTF code pages take neither the flag nor the "default used" out.
    const bool utf = code_page == CP_UTF8 || code_page == CP_UTF7;
    BOOL used_default = FALSE;
    BOOL* used_default_out = utf ? nullptr : &used_default;
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = WideCharToMultiByte(code_page, flags, wide.c_str(), -1, nullptr, 0, nullptr,
                                           used_default_out);
    if (length <= 0 || used_default)
        return false;
    std::string narrow(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(code_page, flags, wide.c_str(), -1, &narrow[0], length, nullptr,
                            used_default_out) != length ||
        used_default)
        return false;
    narrow.resize(static_cast<size_t>(length) - 1);
    out->swap(narrow);
    return true;
}

bool Utf8ToCodePage(const char* utf8, UINT code_page, std::string* out)
{
    std::wstring wide;
    std::string result;
    if (!ToWide(utf8, CP_UTF8, &wide) || !FromWide(wide, code_page, &result))
        return false;
    out->swap(result);
    return true;
}

// The code page a codeset name stands for: "UTF-8" (or "UTF8", any case) or "CP" followed by a
// Windows code page number; 0 for anything else.
UINT CodePageOf(const char* codeset)
{
    if (_stricmp(codeset, "UTF-8") == 0 || _stricmp(codeset, "UTF8") == 0)
        return CP_UTF8;
    if (_strnicmp(codeset, "CP", 2) != 0 || codeset[2] < '0' || codeset[2] > '9')
        return 0;
    char* end = nullptr;
    const unsigned long number = std::strtoul(codeset + 2, &end, 10);
    if (*end || number == 0 || number > 65535 || !IsValidCodePage(static_cast<UINT>(number)))
        return 0;
    return static_cast<UINT>(number);
}

} // namespace

// ---- code pages ------------------------------------------------------------------------------

bool Utf8ToNarrow(const char* utf8, std::string* out)
{
    if (!out)
        return false;
    out->clear();
    return utf8 && Utf8ToCodePage(utf8, GetACP(), out);
}

bool Utf8ToCodeset(const char* utf8, const char* codeset, std::string* out)
{
    if (!out)
        return false;
    out->clear();
    if (!utf8 || !codeset)
        return false;
    if (!*codeset)
    {
        out->assign(utf8);
        return true;
    }
    const UINT code_page = CodePageOf(codeset);
    return code_page != 0 && Utf8ToCodePage(utf8, code_page, out);
}

// ---- file test -------------------------------------------------------------------------------

bool FileExists(const char* path)
{
    if (Zentro::IKeltoException* thread_error = GetKeltoException())
        thread_error->ClearError();
    return Zentro::Guarded(
        false, SYSUTILS_MODULE, __LINE__,
        [&]
        {
            if (!path)
                Zentro::RaiseError(SYSUTILS_MODULE, __LINE__, Zentro::kErrBadPointer,
                                   "Bad pointer");
            std::wstring wide;
            if (!ToWide(path, CP_UTF8, &wide))
                Zentro::RaiseError(SYSUTILS_MODULE, __LINE__, Zentro::kErrUtilPath,
                                   "cannot convert path:%s", path);
            if (wide.empty())
                return false;
            const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
            std::wstring full(size, L'\0');
            const DWORD length = size ? GetFullPathNameW(wide.c_str(), size, &full[0], nullptr) : 0;
            if (length == 0 || length >= size)
                Zentro::RaiseError(SYSUTILS_MODULE, __LINE__, Zentro::kErrUtilPath,
                                   "cannot expand path:%s (error %lu)", path, GetLastError());
            full.resize(length);
            const DWORD attributes = GetFileAttributesW(full.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        });
}

// ---- reading a whole file --------------------------------------------------------------------

FileReadResult ReadRegularFile(const std::string& path, size_t max_bytes, std::string* content)
{
    content->clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileReadResult::kCannotOpen;
    struct Closer
    {
        HANDLE file;
        ~Closer() { CloseHandle(file); }
    } closer{file};
    // Pipes and character devices are no files to read to their end.
    if (GetFileType(file) != FILE_TYPE_DISK)
        return FileReadResult::kNotRegular;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return FileReadResult::kReadFailed;
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > max_bytes)
        return FileReadResult::kTooLarge;
    content->resize(static_cast<size_t>(size.QuadPart));
    size_t got = 0;
    while (got < content->size())
    {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(content->size() - got, 1u << 30));
        if (!ReadFile(file, &(*content)[got], want, &n, nullptr))
            return FileReadResult::kReadFailed;
        if (n == 0)
            break;
        got += n;
    }
    content->resize(got);
    return FileReadResult::kRead;
}

// ---- atomic save -----------------------------------------------------------------------------

namespace
{

// errno for the Windows error codes a save meets; EIO for the rest.
int ErrnoOf(DWORD error)
{
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

struct HandleClose
{
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

std::wstring DirectoryOf(const std::wstring& path)
{
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        return path.substr(0, slash + 1);
    // "C:name" is relative to drive C's current directory: the temporary file goes there too.
    if (path.size() >= 2 && path[1] == L':')
        return path.substr(0, 2);
    return std::wstring();
}

// Creates a new file with a name nobody else uses next to target (CREATE_NEW makes it ours).
HANDLE CreateTemporary(const std::wstring& target, std::wstring* name)
{
    static volatile LONG counter = 0;
    const std::wstring prefix = DirectoryOf(target) + L".cliprow-save-";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        wchar_t suffix[64];
        std::swprintf(suffix, sizeof(suffix) / sizeof(suffix[0]), L"%lu-%ld-%lx",
                      GetCurrentProcessId(), InterlockedIncrement(&counter), GetTickCount());
        *name = prefix + suffix;
        HANDLE handle = CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE handle, const char* data, size_t size)
{
    while (size > 0)
    {
        const DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, part, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const std::string& path, const char* data, size_t size)
{
    std::wstring target;
    if (path.empty() || !ToWide(path.c_str(), CP_ACP, &target))
    {
        errno = ENOENT;
        return false;
    }
    const DWORD existing = GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES)
    {
        // MoveFileExW would refuse these too; refusing first leaves no temporary file behind.
        if (existing & FILE_ATTRIBUTE_DIRECTORY)
        {
            errno = EISDIR;
            return false;
        }
        if (existing & FILE_ATTRIBUTE_READONLY)
        {
            errno = EACCES; // a write-protected project stays protected
            return false;
        }
    }

    std::wstring temporary;
    std::unique_ptr<void, HandleClose> file(CreateTemporary(target, &temporary));
    if (file.get() == INVALID_HANDLE_VALUE)
    {
        errno = ErrnoOf(GetLastError());
        return false;
    }
    bool ok = WriteAll(file.get(), data, size) && FlushFileBuffers(file.get());
    DWORD error = ok ? 0 : GetLastError();
    // CloseHandle can report a deferred write error (network shares): it counts too.
    HANDLE handle = file.release();
    if (!CloseHandle(handle) && ok)
    {
        ok = false;
        error = GetLastError();
    }
    // Write-through: the call returns once the new name is on the disk.
    if (ok && !MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        ok = false;
        error = GetLastError();
    }
    if (!ok)
    {
        DeleteFileW(temporary.c_str());
        errno = ErrnoOf(error);
        return false;
    }
    return true;
}

// ---- run-time loading ------------------------------------------------------------------------

namespace
{

// The directory of the module that holds the plug-in's code, with its trailing backslash;
// empty when the loader cannot tell.
std::wstring ModuleDirectory()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LoadLibraryBesideModule), &module))
        return std::wstring();
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size())
        {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2); // cut to fit: try again with more room
    }
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace

void* LoadLibraryBesideModule(const char* name)
{
    std::wstring wide;
    if (!name || !ToWide(name, CP_UTF8, &wide) || wide.empty())
        return nullptr;
    const std::wstring directory = ModuleDirectory();
    if (!directory.empty())
    {
        if (HMODULE handle = LoadLibraryW((directory + wide).c_str()))
            return handle;
    }
    return LoadLibraryW(wide.c_str());
}

void* FindLibraryExport(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// ---- lock ------------------------------------------------------------------------------------

struct CPlatformLock::Impl
{
    SRWLOCK lock = SRWLOCK_INIT;
};

CPlatformLock::CPlatformLock() : impl_(new Impl) {}

CPlatformLock::~CPlatformLock() = default;

void CPlatformLock::Lock()
{
    AcquireSRWLockExclusive(&impl_->lock);
}

void CPlatformLock::Unlock()
{
    ReleaseSRWLockExclusive(&impl_->lock);
}

} // namespace KeltoBased
