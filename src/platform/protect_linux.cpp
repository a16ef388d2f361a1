#include "platform/protect.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tervane::platform {
namespace {

namespace fs = std::filesystem;

// Changing it makes every stored value unreadable.
constexpr std::string_view ROTULO = "Velmora TervaneAgent valor protegido v1";
const fs::path ID_FILES[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

using Chave = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

void iniciar_sodium() {
    static const int ok = sodium_init();
    if (ok < 0) throw std::runtime_error("biblioteca de criptografia indisponivel");
}

std::string identidade(std::span<const fs::path> id_files) {
    for (const auto& f : id_files) {
        std::ifstream in(f);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string id = ss.str();
        const auto fim = id.find_last_not_of(" \t\r\n");
        id.erase(fim == std::string::npos ? 0 : fim + 1);
        if (!id.empty()) return id;
    }
    throw std::runtime_error("identidade desta maquina indisponivel (machine-id)");
}

struct ChaveDaMaquina {
    Chave k{};
    explicit ChaveDaMaquina(std::span<const fs::path> id_files) {
        iniciar_sodium();
        const std::string id = identidade(id_files);
        crypto_generichash(k.data(), k.size(), bytes(id), id.size(), bytes(ROTULO), ROTULO.size());
    }
    ~ChaveDaMaquina() { sodium_memzero(k.data(), k.size()); }
    ChaveDaMaquina(const ChaveDaMaquina&) = delete;
    ChaveDaMaquina& operator=(const ChaveDaMaquina&) = delete;
};

std::string base64(const std::vector<unsigned char>& bin) {
    std::string out(sodium_base64_ENCODED_LEN(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bin.data(), bin.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::vector<unsigned char> de_base64(std::string_view b64) {
    std::vector<unsigned char> bin(b64.size() + 1);  // never an empty buffer
    size_t n = 0;
    const char* fim = nullptr;
    if (sodium_base642bin(bin.data(), bin.size(), b64.data(), b64.size(), nullptr, &n, &fim,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fim != b64.data() + b64.size()) {
        throw std::runtime_error("valor protegido danificado");
    }
    bin.resize(n);
    return bin;
}

}  // namespace

namespace detail {

std::string proteger(std::string_view plain, std::span<const fs::path> id_files) {
    const ChaveDaMaquina chave(id_files);
    std::vector<unsigned char> sela(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    plain.size());
    randombytes_buf(sela.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sela.data() + crypto_secretbox_NONCEBYTES, bytes(plain), plain.size(),
                          sela.data(), chave.k.data());
    return std::string(MARCA_PROTEGIDO) + base64(sela);
}

std::string desproteger(std::string_view text, std::span<const fs::path> id_files) {
    if (!protegido(text)) throw std::runtime_error("valor nao esta protegido");
    const auto sela = de_base64(text.substr(MARCA_PROTEGIDO.size()));
    if (sela.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        throw std::runtime_error("valor protegido danificado");
    }
    const ChaveDaMaquina chave(id_files);
    const size_t n = sela.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
    std::string plain(n, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   sela.data() + crypto_secretbox_NONCEBYTES,
                                   sela.size() - crypto_secretbox_NONCEBYTES, sela.data(),
                                   chave.k.data()) != 0) {
        throw std::runtime_error("valor protegido em outra maquina ou danificado");
    }
    return plain;
}

}  // namespace detail

std::string proteger(std::string_view plain) {
    return detail::proteger(plain, ID_FILES);
}

std::string desproteger(std::string_view text) {
    return detail::desproteger(text, ID_FILES);
}

}  // namespace tervane::platform
