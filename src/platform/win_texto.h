#pragma once
// Windows sources only: UTF-8 at our side, UTF-16 at every Windows call.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <string_view>

#include "platform/elevacao.h"

namespace tervane::platform::win {

inline std::wstring largo(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

inline std::string estreito(std::wstring_view w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

// The system's text for an error code, without its final line break and full stop.
inline std::string mensagem_sistema(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n ? std::wstring(text, n) : L"erro " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L'.')) {
        w.pop_back();
    }
    return estreito(w);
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

// The elevation prompt, then the program; a refused prompt or a program that cannot be started
// throws ErroElevacao.
inline void runas(const std::wstring& arquivo, const std::wstring& parametros, int mostrar) {
    const auto r = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"runas", arquivo.c_str(), parametros.c_str(), nullptr, mostrar));
    if (r > 32) return;
    if (GetLastError() == ERROR_CANCELLED) {
        throw ErroElevacao("o pedido de permissão de administrador foi cancelado");
    }
    throw ErroElevacao("a permissão de administrador não pôde ser obtida (erro " +
                       std::to_string(r) + ")");
}

}  // namespace tervane::platform::win
