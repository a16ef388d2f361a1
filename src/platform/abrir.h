#pragma once
// Files opened through the C runtime rather than iostreams: a file stream builds the C++
// locale, most of the standard library's resident pages in a program that copies bytes only.
// Linux: fopen; Windows: _wfopen, so every path opens, whatever the ANSI code page lacks.
// Built into the common layer, whose file helpers are its callers.
#include <cstdio>
#include <filesystem>

namespace tervane::platform {

// `modo` as fopen's ("rb", "wb"); nullptr with errno set when the file cannot be opened.
std::FILE* abrir_arquivo(const std::filesystem::path& path, const char* modo);

}  // namespace tervane::platform
