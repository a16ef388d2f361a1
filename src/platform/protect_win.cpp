#include "platform/protect.h"

#include <windows.h>

#include <sodium.h>
#include <wincrypt.h>

#include <stdexcept>
#include <string>
#include <vector>

#pragma comment(lib, "crypt32.lib")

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

std::string base64(const BYTE* data, size_t size) {
    if (sodium_init() < 0) throw std::runtime_error("biblioteca de criptografia indisponivel");
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::vector<unsigned char> de_base64(std::string_view b64) {
    if (sodium_init() < 0) throw std::runtime_error("biblioteca de criptografia indisponivel");
    std::vector<unsigned char> bin(b64.size() + 1);
    size_t n = 0;
    const char* fim = nullptr;
    if (sodium_base642bin(bin.data(), bin.size(), b64.data(), b64.size(), nullptr, &n, &fim,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fim != b64.data() + b64.size() || n == 0) {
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
