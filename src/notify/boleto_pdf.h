#pragma once
// The charge sheet attached to every e-mail to a payer: one A4 page with the PIX QR Code.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/calendario.h"
#include "notify/candidato.h"

namespace tervane::notify {

// The bytes of the sheet for `c` headed by `loja` (upper case; "VELMORA" when absent or
// empty), its due date read with the client's holidays `extras` (vencimento_br); no file is
// written. Throws std::runtime_error when the sheet cannot be made.
std::string ficha_pdf(const Candidato& c, std::optional<std::string_view> loja = std::nullopt,
                      const common::Feriados& extras = {});

// The same sheet written to `path`, replacing any file there; nothing else is written.
std::filesystem::path gera_pdf(const Candidato& c, const std::filesystem::path& path,
                               std::optional<std::string_view> loja = std::nullopt,
                               const common::Feriados& extras = {});

}  // namespace tervane::notify
