#pragma once
// PIX codes as QR Code images for the charge sheet.
#include <filesystem>
#include <string_view>

namespace tervane::notify {

// Level M, the smallest version that holds the text in libqrencode's mixed modes (digits and
// upper-case runs packed tighter than bytes), a quiet zone of 4 modules, black on white.
// Throws std::runtime_error when it cannot be encoded or written.
void grava_qr_png(std::string_view texto, const std::filesystem::path& arquivo);

}  // namespace tervane::notify
