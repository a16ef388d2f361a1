#include "platform/argumentos.h"

#include <windows.h>

#include <shellapi.h>

namespace tervane::platform {

std::vector<std::string> argumentos(int argc, char** argv) {
    int n = 0;
    wchar_t** largos = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!largos) return {argv + (argc > 0 ? 1 : 0), argv + argc};
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i) {
        const int k = WideCharToMultiByte(CP_UTF8, 0, largos[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<size_t>(k > 0 ? k - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, largos[i], -1, s.data(), k, nullptr, nullptr);
        out.push_back(std::move(s));
    }
    LocalFree(largos);
    return out;
}

}  // namespace tervane::platform
