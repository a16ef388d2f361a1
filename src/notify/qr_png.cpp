#include "notify/qr_png.h"

#include <fmt/format.h>
#include <png.h>
#include <qrencode.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tervane::notify {
namespace {

constexpr int ZONA_LIVRE = 4;     // modules of white around the symbol
constexpr int PIXELS_MODULO = 5;  // about 200 pixels per inch at 42 mm

void _erro_png(png_structp png, png_const_charp mensagem) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = mensagem;
    png_longjmp(png, 1);
}

void _aviso_png(png_structp, png_const_charp) {}

// libpng leaves this frame by longjmp on failure, so nothing here has a destructor.
bool _grava_png(std::FILE* arquivo, png_bytep* linhas, png_uint_32 lado, std::string* falha) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, falha, &_erro_png, &_aviso_png);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, arquivo);
    png_set_IHDR(png, info, lado, lado, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Two-colour rows gain nothing from filters; the file lives only while the sheet is drawn.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    png_write_image(png, linhas);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void grava_qr_png(std::string_view texto, const std::filesystem::path& arquivo) {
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
    // One bit per pixel, 1 white; the pixel rows of a module row share one buffer.
    const auto modulos = static_cast<size_t>(qr->width + 2 * ZONA_LIVRE);
    const size_t lado = modulos * PIXELS_MODULO, bytes = (lado + 7) / 8;
    std::vector<unsigned char> bits(modulos * bytes, 0xFF);
    for (size_t my = 0; my < static_cast<size_t>(qr->width); ++my) {
        unsigned char* linha = &bits[(my + ZONA_LIVRE) * bytes];
        for (size_t mx = 0; mx < static_cast<size_t>(qr->width); ++mx) {
            // Bit 0 of each byte is the module's colour; the other bits are libqrencode's notes.
            if ((qr->data[my * static_cast<size_t>(qr->width) + mx] & 1) == 0) continue;
            for (size_t x = (mx + ZONA_LIVRE) * PIXELS_MODULO, fim = x + PIXELS_MODULO; x < fim;
                 ++x)
                linha[x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
        }
    }
    std::vector<png_bytep> linhas(lado);
    for (size_t y = 0; y < lado; ++y) linhas[y] = &bits[y / PIXELS_MODULO * bytes];

    const std::string nome = arquivo.string();
    std::string falha;
    // Created afresh, never opened through whatever already stands at that name: the folder
    // may be writable by other accounts, and a planted link must not redirect the write.
    std::error_code ec;
    std::filesystem::remove(arquivo, ec);
    std::FILE* f = std::fopen(nome.c_str(), "wbx");
    if (!f) falha = std::strerror(errno);
    const bool ok = f && _grava_png(f, linhas.data(), static_cast<png_uint_32>(lado), &falha) &&
                    std::fflush(f) == 0;
    if (f && std::fclose(f) != 0 && ok) falha = std::strerror(errno);
    if (!ok || !falha.empty()) {
        if (f) std::filesystem::remove(arquivo, ec);
        throw std::runtime_error(fmt::format("não foi possível gravar a imagem do QR Code {}: {}",
                                             nome, falha.empty() ? "erro de escrita" : falha));
    }
}

}  // namespace tervane::notify
