#pragma once
// PIX codes as QR Code images for the charge sheet.
#include <string_view>
#include <vector>

namespace tervane::notify {

// A square image of one bit per module, 0 black and 1 white, rows from the top, each row
// starting on a byte (the layout of a PDF image of one bit per component).
struct ImagemQr {
    unsigned lado = 0, bytes_linha = 0;
    std::vector<unsigned char> bits;
};

// Level M, the smallest version that holds the text in libqrencode's mixed modes (digits and
// upper-case runs packed tighter than bytes), a quiet zone of 4 modules, black on white.
// Throws std::runtime_error when it cannot be encoded.
ImagemQr qr_imagem(std::string_view texto);

}  // namespace tervane::notify
