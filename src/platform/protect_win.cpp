#include "platform/protect.h"

#include <windows.h>

#include <wincrypt.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tervane::platform {
namespace {

// Frees the buffer CryptProtectData/CryptUnprotectData hand back.
struct Blob {
    DATA_BLOB b{0, nullptr};
    Blob() = default;
    ~Blob() {
        if (b.pbData) {
            SecureZeroMemory(b.pbData, b.cbData);
            LocalFree(b.pbData);
        }
    }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
};

DATA_BLOB entrada(const void* data, size_t size) {
    if (size > MAXDWORD) throw std::runtime_error("valor grande demais para proteger");
    DATA_BLOB in;
    in.cbData = static_cast<DWORD>(size);
    in.pbData = static_cast<BYTE*>(const_cast<void*>(data));
    return in;
}

std::string base64(const BYTE* data, DWORD size) {
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD n = 0;
    if (!CryptBinaryToStringA(data, size, flags, nullptr, &n)) {
        throw std::runtime_error("nao foi possivel codificar o valor protegido");
    }
    std::string out(n, '\0');
    if (!CryptBinaryToStringA(data, size, flags, out.data(), &n)) {
        throw std::runtime_error("nao foi possivel codificar o valor protegido");
    }
    out.resize(n);  // without the terminating NUL
    return out;
}

std::vector<unsigned char> de_base64(std::string_view b64) {
    if (b64.empty() || b64.size() > MAXDWORD)
        throw std::runtime_error("valor protegido danificado");
    DWORD n = 0;
    const auto len = static_cast<DWORD>(b64.size());
    if (!CryptStringToBinaryA(b64.data(), len, CRYPT_STRING_BASE64, nullptr, &n, nullptr,
                              nullptr) ||
        n == 0) {
        throw std::runtime_error("valor protegido danificado");
    }
    std::vector<unsigned char> bin(n);
    if (!CryptStringToBinaryA(b64.data(), len, CRYPT_STRING_BASE64, bin.data(), &n, nullptr,
                              nullptr)) {
        throw std::runtime_error("valor protegido danificado");
    }
    bin.resize(n);
    return bin;
}

}  // namespace

std::string proteger(std::string_view plain) {
    DATA_BLOB in = entrada(plain.data(), plain.size());
    Blob out;
    // Machine scope: the service account and every signed-in user read it back.
    if (!CryptProtectData(&in, L"TervaneAgent", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out.b)) {
        throw std::runtime_error("nao foi possivel proteger o valor (erro " +
                                 std::to_string(GetLastError()) + ")");
    }
    return std::string(MARCA_PROTEGIDO) + base64(out.b.pbData, out.b.cbData);
}

std::string desproteger(std::string_view text) {
    if (!protegido(text)) throw std::runtime_error("valor nao esta protegido");
    auto sela = de_base64(text.substr(MARCA_PROTEGIDO.size()));
    DATA_BLOB in = entrada(sela.data(), sela.size());
    Blob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out.b)) {
        throw std::runtime_error("valor protegido em outra maquina ou danificado (erro " +
                                 std::to_string(GetLastError()) + ")");
    }
    return std::string(reinterpret_cast<const char*>(out.b.pbData), out.b.cbData);
}

}  // namespace tervane::platform
