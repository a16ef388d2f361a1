#pragma once
// Opt-out lists and the send hold, kept by hand in the data folder and only read here.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "notify/envio_store.h"

namespace tervane::notify {

// e-mail: email_optout.txt, entries trimmed and in lower case, only lines holding "@".
// WhatsApp: wa_optout.txt, the digits of each line (a phone with 55 or a CNPJ/CPF).
// A missing or unreadable file gives an empty set; a line that is not UTF-8 is skipped, the
// rest still count, and one progress line names the file and the lines skipped.
std::set<std::string> optout_set(Canal canal, const std::filesystem::path& data_dir);

// HOLD_ENVIO.txt: its presence alone suspends real sending. The file's path when present.
std::optional<std::filesystem::path> hold_envio(const std::filesystem::path& data_dir);

}  // namespace tervane::notify
