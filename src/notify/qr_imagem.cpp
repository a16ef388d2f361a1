#include "notify/qr_imagem.h"

#include <fmt/format.h>
#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace tervane::notify {
namespace {

constexpr unsigned ZONA_LIVRE = 4;  // modules of white around the symbol

}  // namespace

ImagemQr qr_imagem(std::string_view texto) {
    // The encoder reads a C string: a code cut at a NUL would pay something else.
    if (texto.find('\0') != std::string_view::npos) {
        throw std::runtime_error(
            "não foi possível gerar o QR Code do PIX: caractere nulo no código");
    }
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeString(std::string(texto).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
        &QRcode_free);
    if (!qr) {
        throw std::runtime_error(
            fmt::format("não foi possível gerar o QR Code do PIX ({} bytes): {}", texto.size(),
                        errno == ERANGE ? "texto longo demais" : std::strerror(errno)));
    }
    const auto largura = static_cast<unsigned>(qr->width);
    ImagemQr img;
    img.lado = largura + 2 * ZONA_LIVRE;
    img.bytes_linha = (img.lado + 7) / 8;
    img.bits.assign(size_t{img.bytes_linha} * img.lado, 0xFF);
    for (unsigned y = 0; y < largura; ++y) {
        const unsigned char* modulo = qr->data + size_t{y} * largura;
        unsigned char* linha = &img.bits[size_t{y + ZONA_LIVRE} * img.bytes_linha];
        // Bit 0 of each byte is the module's colour; the other bits are libqrencode's notes.
        for (unsigned x = 0; x < largura; ++x) {
            if ((modulo[x] & 1) == 0) continue;
            const unsigned px = x + ZONA_LIVRE;
            linha[px / 8] &= static_cast<unsigned char>(~(0x80u >> (px % 8)));
        }
    }
    return img;
}

}  // namespace tervane::notify
