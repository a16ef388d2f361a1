// Connection parameters of a Cliente, completed from the ERP's own Backup.ini.
#include <fmt/format.h>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/encoding.h"
#include "common/files.h"
#include "common/unicode.h"
#include "erp/db.h"
#include "platform/protect.h"

namespace tervane::erp {

namespace {

std::string _nome(const Json& cli) {
    const auto nome = cli.find("nome");
    return nome != cli.end() && nome->is_string() ? nome->get<std::string>() : "(sem nome)";
}

std::string _chave(const Json& cli, const char* key) {
    const auto it = cli.find(key);
    if (it == cli.end() || it->is_null()) return {};
    if (!it->is_string()) {
        throw std::runtime_error(fmt::format(
            "clientes.json: cliente '{}': a chave \"{}\" deve ser um texto", _nome(cli), key));
    }
    return it->get<std::string>();
}

bool _blank(char c) {
    return c == ' ' || c == '\t';
}

bool _starts_with_key(std::string_view line, std::string_view key) {
    if (line.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) !=
            std::tolower(static_cast<unsigned char>(key[i]))) {
            return false;
        }
    }
    return true;
}

// The value of the first line "Key = value" (key case ignored); nullopt when none has it.
std::optional<std::string> _valor_ini(std::string_view text, std::string_view key) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!_starts_with_key(line, key)) continue;
        size_t i = key.size();
        while (i < line.size() && _blank(line[i])) ++i;
        if (i < line.size() && line[i] == '=') return common::strip(line.substr(i + 1));
    }
    return std::nullopt;
}

}  // namespace

Conexao conexao_cliente(const Json& cli) {
    Conexao c{_chave(cli, "host"), _chave(cli, "database"), _chave(cli, "user"),
              _chave(cli, "password")};
    // Still sealed: protected on another machine; this client fails alone.
    if (platform::protegido(c.password)) {
        throw std::runtime_error(fmt::format(
            "clientes.json: senha protegida de '{}' (chave password) nao pode ser lida nesta "
            "maquina",
            _nome(cli)));
    }
    const std::string ini = _chave(cli, "backup_ini");
    if (!ini.empty()) {
        const std::string text = common::latin1_to_utf8(common::read_file(
            std::u8string_view(reinterpret_cast<const char8_t*>(ini.data()), ini.size())));
        const struct {
            std::string* field;
            const char* key;
        } keys[] = {{&c.host, "Host"},
                    {&c.user, "UserName"},
                    {&c.password, "Password"},
                    {&c.database, "Database"}};
        for (const auto& k : keys) {
            if (k.field->empty()) *k.field = _valor_ini(text, k.key).value_or("");
        }
    }
    if (c.host.empty()) c.host = "localhost";
    return c;
}

}  // namespace tervane::erp
