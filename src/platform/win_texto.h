#pragma once
// Windows sources only: UTF-8 at our side, UTF-16 at every Windows call.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <string_view>

namespace tervane::platform::win {

inline std::wstring largo(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Quoting that CommandLineToArgvW and the C runtime read back as the same argument.
inline std::wstring citar(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t barras = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        out.append(c == L'"' ? barras * 2 + 1 : barras, L'\\');
        barras = 0;
        out += c;
    }
    out.append(barras * 2, L'\\');
    out += L'"';
    return out;
}

// The elevation prompt, then the program; whether it started is not known here.
inline void runas(const std::wstring& arquivo, const std::wstring& parametros, int mostrar) {
    ShellExecuteW(nullptr, L"runas", arquivo.c_str(), parametros.c_str(), nullptr, mostrar);
}

}  // namespace tervane::platform::win
