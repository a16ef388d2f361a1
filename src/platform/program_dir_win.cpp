#include "platform/program_dir.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace tervane::platform {

std::filesystem::path program_file() {
    // Long paths do not fit MAX_PATH; grow until the whole name fits.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) throw std::runtime_error("nao foi possivel localizar o executavel");
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

std::filesystem::path program_dir() {
    return program_file().parent_path();
}

std::filesystem::path fbclient_file() {
    return "fbclient.dll";
}

std::filesystem::path fbclient_system() {
    return L"C:\\Program Files\\Firebird\\Firebird_5_0\\fbclient.dll";
}

std::filesystem::path libcurl_file() {
    return program_dir() / L"libcurl-x64.dll";
}

}  // namespace tervane::platform
