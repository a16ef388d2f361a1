#include "platform/filelock.h"

#include <fmt/format.h>
#include <windows.h>

#include <sddl.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tervane::platform {

namespace {

std::string nome(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Full control for the system and administrators, read for every signed-in account, besides
// what the folder hands down.
constexpr const wchar_t* TODOS_LEEM = L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;AU)";

HANDLE as_handle(long long h) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h));
}

}  // namespace

void FileLock::release() noexcept {
    if (handle_ == -1) return;
    OVERLAPPED ov{};
    UnlockFileEx(as_handle(handle_), 0, 1, 0, &ov);
    CloseHandle(as_handle(handle_));
    handle_ = -1;
}

namespace {

// The open file with its lock, or INVALID_HANDLE_VALUE when `esperar` is false and another
// holder has it.
HANDLE travar(const std::filesystem::path& file, bool esperar) {
    // Reading is all LockFileEx needs: the service's lock file under ProgramData may be one
    // that a signed-in user cannot write. Made readable by every account when created here.
    // Other processes may open (and delete) the file; only the lock is exclusive.
    PSECURITY_DESCRIPTOR sd = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(TODOS_LEEM, SDDL_REVISION_1, &sd, nullptr);
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           sd ? &sa : nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (sd) LocalFree(sd);
    if (h == INVALID_HANDLE_VALUE) {
        throw std::runtime_error(
            fmt::format("nao consegui abrir {}: erro {}", nome(file), GetLastError()));
    }
    OVERLAPPED ov{};
    const DWORD modo =
        esperar ? LOCKFILE_EXCLUSIVE_LOCK : LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(h, modo, 0, 1, 0, &ov)) return h;
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return INVALID_HANDLE_VALUE;
    throw std::runtime_error(fmt::format("nao consegui travar {}: erro {}", nome(file), err));
}

long long como_inteiro(HANDLE h) {
    return static_cast<long long>(reinterpret_cast<intptr_t>(h));
}

}  // namespace

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& file) {
    HANDLE h = travar(file, false);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    return FileLock(como_inteiro(h));
}

FileLock FileLock::lock(const std::filesystem::path& file) {
    return FileLock(como_inteiro(travar(file, true)));
}

}  // namespace tervane::platform
