#include "avisos/config.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/unicode.h"
#include "notify/formatos.h"
#include "notify/mime.h"

namespace tervane::avisos {
namespace {

using common::Json;

[[noreturn]] void recusar(const Cliente& cli, std::string_view chave, std::string_view porque) {
    const auto it = cli.find("nome");
    const std::string nome =
        it != cli.end() && it->is_string() ? it->get<std::string>() : "(sem nome)";
    throw std::runtime_error(
        fmt::format("clientes.json: cliente '{}': a chave \"avisos.{}\" {}", nome, chave, porque));
}

std::string veio(const Json& v) {
    return common::prefix(v.dump(), 60);
}

std::vector<std::string> enderecos(const Cliente& cli, const Json& v) {
    std::vector<std::string> out;
    if (v.is_null()) return out;
    const Json lista = v.is_string() ? Json::array({v}) : v;
    if (!lista.is_array()) recusar(cli, "email", "deve ser uma lista de e-mails, veio " + veio(v));
    for (const auto& e : lista) {
        if (!e.is_string()) recusar(cli, "email", "deve ser uma lista de e-mails, veio " + veio(v));
        const std::string t = common::strip(e.get<std::string>());
        if (t.empty()) continue;
        // One mailbox each: a comma or a display name could add recipients.
        const auto end = notify::parse_endereco(t);
        if (!notify::email_valido(t) || !end || end->email != t) {
            recusar(cli, "email", fmt::format("tem um e-mail inválido: '{}'", t));
        }
        out.push_back(t);
    }
    return out;
}

std::string numero(const Cliente& cli, const Json& v) {
    if (v.is_null()) return "";
    if (!v.is_string() && !v.is_number_unsigned() && !v.is_number_integer()) {
        recusar(cli, "whatsapp", "deve ser um número de telefone, veio " + veio(v));
    }
    const std::string t = v.is_string() ? common::strip(v.get<std::string>()) : v.dump();
    if (t.empty()) return "";
    if (t.find_first_not_of("0123456789+-() ") != std::string::npos) {
        recusar(cli, "whatsapp", fmt::format("deve ser um número de telefone, veio '{}'", t));
    }
    const std::string d = common::only_digits(t);
    if (d.size() < 10 || d.size() > 13) {
        recusar(cli, "whatsapp",
                fmt::format("deve ter DDD e número (10 a 13 dígitos), veio '{}'", t));
    }
    return d;
}

}  // namespace

std::optional<int> _minuto_do_dia(std::string_view t) {
    const auto dig = [](char c) { return c >= '0' && c <= '9'; };
    if (t.size() != 5 || t[2] != ':' || !dig(t[0]) || !dig(t[1]) || !dig(t[3]) || !dig(t[4])) {
        return std::nullopt;
    }
    const int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[3] - '0') * 10 + (t[4] - '0');
    if (h > 23 || m > 59) return std::nullopt;
    return h * 60 + m;
}

std::string _hora_texto(int minuto) {
    return fmt::format("{:02d}:{:02d}", minuto / 60, minuto % 60);
}

std::optional<AvisosCfg> cfg_avisos(const Cliente& cli) {
    const auto it = cli.find("avisos");
    if (it == cli.end() || it->is_null()) return std::nullopt;
    const Json& a = *it;
    if (!a.is_object()) {
        const std::string nome =
            cli.value("nome", Json()).is_string() ? cli["nome"].get<std::string>() : "(sem nome)";
        throw std::runtime_error(fmt::format(
            "clientes.json: cliente '{}': a chave \"avisos\" deve ser um objeto, veio {}", nome,
            veio(a)));
    }
    AvisosCfg c;
    c.email = enderecos(cli, a.value("email", Json()));
    c.whatsapp = numero(cli, a.value("whatsapp", Json()));
    const Json hora = a.value("resumo_hora", Json());
    if (!hora.is_null()) {
        const auto m = hora.is_string() ? _minuto_do_dia(common::strip(hora.get<std::string>()))
                                        : std::nullopt;
        if (!m)
            recusar(cli, "resumo_hora",
                    "deve ser uma hora HH:MM (00:00 a 23:59), veio " + veio(hora));
        c.resumo_minuto = *m;
    }
    const Json horas = a.value("alerta_horas", Json());
    if (!horas.is_null()) {
        c.alerta_horas = config::_inteiro(cli, "avisos.alerta_horas", horas, FAIXA_ALERTA_HORAS);
    }
    const Json nada = a.value("nada_hoje", Json());
    if (!nada.is_null()) {
        if (!nada.is_boolean())
            recusar(cli, "nada_hoje", "deve ser true ou false, veio " + veio(nada));
        c.nada_hoje = nada.get<bool>();
    }
    return c;
}

}  // namespace tervane::avisos
