#pragma once
// The charge sheet attached to every e-mail to a payer: one A4 page with the PIX QR Code.
#include <filesystem>
#include <optional>
#include <string_view>

#include "notify/candidato.h"

namespace tervane::notify {

// Draws the sheet for `c` headed by `loja` (upper case; "VELMORA" when absent or empty) and
// writes it to `path`, replacing any file there; nothing else is written. Throws
// std::runtime_error when the sheet cannot be made.
std::filesystem::path gera_pdf(const Candidato& c, const std::filesystem::path& path,
                               std::optional<std::string_view> loja = std::nullopt);

}  // namespace tervane::notify
