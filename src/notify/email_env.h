#pragma once
// email.env: the authenticated SMTP relay's address and login, key=value lines.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tervane::notify::smtp {

using SmtpCfg = std::map<std::string, std::string, std::less<>>;

// An incomplete email.env ends the whole run: handlers of one message rethrow it
// (catch it before std::exception) rather than report it as that message's failure.
class ErroConfigEmail : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lines trimmed; blank lines, lines starting with "#" and lines without "=" skipped; split at
// the first "="; values trimmed and stripped of double, then single quotes at either end;
// a later key wins. A leading byte-order mark is ignored.
SmtpCfg _parse_env(std::string_view texto);

// Reads email.env in the data folder. Throws std::runtime_error naming the file when it
// cannot be read, ErroConfigEmail when SMTP_HOST, SMTP_PORT, SMTP_USER, SMTP_PASS or
// SMTP_FROM is missing or empty.
SmtpCfg smtp_cfg(const std::filesystem::path& data_dir);

// SMTP_STARTTLS: absent or any value but "0", "", "false" and "False" upgrades.
bool _usa_starttls(const SmtpCfg& cfg);

}  // namespace tervane::notify::smtp
