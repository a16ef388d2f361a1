#include "notify/qr_png.h"

#include <fmt/format.h>
#include <png.h>
#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tervane::notify {
namespace {

constexpr int ZONA_LIVRE = 4;                   // modules of white around the symbol
constexpr int PIXELS_MODULO = 10;               // sharp when printed at 42 mm
constexpr unsigned char PRETO = 0, BRANCO = 1;  // palette indexes

}  // namespace

void grava_qr_png(std::string_view texto, const std::filesystem::path& arquivo) {
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeData(static_cast<int>(texto.size()),
                          reinterpret_cast<const unsigned char*>(texto.data()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!qr) {
        throw std::runtime_error(
            fmt::format("não foi possível gerar o QR Code do PIX ({} bytes): {}", texto.size(),
                        errno == ERANGE ? "texto longo demais" : std::strerror(errno)));
    }
    const int modulos = qr->width + 2 * ZONA_LIVRE;
    const auto lado = static_cast<size_t>(modulos * PIXELS_MODULO);
    std::vector<unsigned char> pixels(lado * lado, BRANCO);
    for (int my = 0; my < qr->width; ++my) {
        for (int mx = 0; mx < qr->width; ++mx) {
            // Bit 0 of each byte is the module's colour; the other bits are libqrencode's notes.
            if ((qr->data[my * qr->width + mx] & 1) == 0) continue;
            const auto x0 = static_cast<size_t>((mx + ZONA_LIVRE) * PIXELS_MODULO);
            const auto y0 = static_cast<size_t>((my + ZONA_LIVRE) * PIXELS_MODULO);
            for (size_t y = y0; y < y0 + PIXELS_MODULO; ++y)
                std::memset(&pixels[y * lado + x0], PRETO, PIXELS_MODULO);
        }
    }

    // A two-entry palette makes libpng write one bit per pixel.
    const unsigned char paleta[] = {0, 0, 0, 255, 255, 255};
    png_image imagem;
    std::memset(&imagem, 0, sizeof imagem);
    imagem.version = PNG_IMAGE_VERSION;
    imagem.width = static_cast<png_uint_32>(lado);
    imagem.height = static_cast<png_uint_32>(lado);
    imagem.format = PNG_FORMAT_RGB_COLORMAP;
    imagem.colormap_entries = 2;
    const bool ok = png_image_write_to_file(&imagem, arquivo.string().c_str(), 0, pixels.data(), 0,
                                            paleta) != 0;
    const std::string motivo = imagem.message;
    png_image_free(&imagem);
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(arquivo, ec);
        throw std::runtime_error(fmt::format("não foi possível gravar a imagem do QR Code {}: {}",
                                             arquivo.string(), motivo));
    }
}

}  // namespace tervane::notify
