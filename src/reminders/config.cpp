#include "reminders/config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "agent/config/ajustes.h"
#include "common/files.h"
#include "common/inteiro.h"
#include "common/unicode.h"
#include "notify/envio_store.h"

namespace tervane::reminders {
namespace {

using common::Json;

struct Numero {
    const char* chave;
    int padrao;
    common::Faixa faixa;
};
// The pauses between sends let no channel send more than some 40,000 a day: a larger cap is
// a typing error.
constexpr Numero NUMEROS[] = {
    {"cap_wa_dia", notify::CAP_DIA_WA, {0, 100000}},
    {"cap_email_dia", notify::CAP_DIA_EMAIL, {0, 100000}},
    {"max_atraso_dias", MAX_ATRASO_PADRAO, {0, 3650}},
};

// A cadence day; a number with a fraction is truncated toward zero.
int dia(const Cliente& cli, const Json& v) {
    if (v.is_number_float() && std::isfinite(v.get<double>())) {
        if (const auto n = common::inteiro_em(Json(std::trunc(v.get<double>())), FAIXA_CADENCIA)) {
            return static_cast<int>(*n);
        }
    }
    return config::_inteiro(cli, "lembretes.cadencia", v, FAIXA_CADENCIA);
}

const Json& objeto_ou_vazio(const Json& v, const char* nome) {
    static const Json vazio = Json::object();
    if (v.is_null()) return vazio;
    if (!v.is_object()) throw std::runtime_error(fmt::format("{} deve ser um objeto JSON", nome));
    return v;
}

}  // namespace

std::string _texto(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    return v.dump();
}

std::string nome_cliente(const Cliente& cli) {
    const std::string nome = cli.is_object() ? _texto(cli.value("nome", Json())) : "";
    return nome.empty() ? "cliente" : nome;
}

LembretesCfg cfg_lembretes(const Cliente& cli) {
    LembretesCfg cfg =
        objeto_ou_vazio(cli.is_object() ? cli.value("lembretes", Json()) : Json(), "lembretes");
    const auto padrao = [&](const char* chave, Json valor) {
        if (!cfg.contains(chave)) cfg[chave] = std::move(valor);
    };
    padrao("ativo", false);
    padrao("cadencia",
           Json(std::vector<int>(std::begin(CADENCIA_PADRAO), std::end(CADENCIA_PADRAO))));
    padrao("canais", Json::array({"email", "whatsapp"}));
    padrao("assinatura", config::ajuste("ASSINATURA"));
    for (const auto& n : NUMEROS) padrao(n.chave, n.padrao);
    padrao("whatsapp", Json::object());

    if (!cfg["cadencia"].is_array()) {
        throw std::runtime_error("lembretes.cadencia deve ser uma lista de dias");
    }
    std::vector<int> dias;
    for (const auto& v : cfg["cadencia"]) dias.push_back(dia(cli, v));
    std::sort(dias.begin(), dias.end());
    cfg["cadencia"] = dias;
    for (const auto& n : NUMEROS) {
        Json& v = cfg[n.chave];
        v = v.is_null() ? n.padrao
                        : config::_inteiro(cli, fmt::format("lembretes.{}", n.chave), v, n.faixa);
    }
    if (cfg.contains("email")) {
        Json& email = cfg["email"];
        if (email.is_object() && email.contains("porta")) {
            email["porta"] =
                config::_inteiro(cli, "lembretes.email.porta", email["porta"], common::FAIXA_PORTA);
        }
    }

    if (cfg.contains("feriados")) {
        Json dias_iso = Json::array();
        for (const auto& d : config::_feriados(cli, cfg["feriados"])) {
            dias_iso.push_back(common::iso(d));
        }
        cfg["feriados"] = std::move(dias_iso);
    }

    Json wa = objeto_ou_vazio(cfg["whatsapp"], "lembretes.whatsapp");
    if (!cfg["canais"].is_array()) {
        throw std::runtime_error("lembretes.canais deve ser uma lista de canais");
    }
    Json canais = Json::array();
    for (Json nome : cfg["canais"]) {
        const auto alias = [&](const char* modo) {
            nome = "whatsapp";
            if (!wa.contains("modo")) wa["modo"] = modo;
        };
        if (nome == "whatsapp_gateway") alias("qr");
        if (nome == "whatsapp_cloud") alias("waba");
        if (std::find(canais.begin(), canais.end(), nome) == canais.end()) canais.push_back(nome);
    }
    if (!wa.contains("modo")) wa["modo"] = "qr";
    cfg["canais"] = std::move(canais);
    cfg["whatsapp"] = std::move(wa);
    return cfg;
}

std::vector<int> cadencia(const LembretesCfg& cfg) {
    return cfg.at("cadencia").get<std::vector<int>>();
}

common::Feriados feriados(const LembretesCfg& cfg) {
    return config::_feriados(Json(), cfg.value("feriados", Json()));
}

std::string _nome_arquivo(std::string_view nome) {
    std::u32string out;
    for (char32_t cp : common::decode_utf8(nome.empty() ? "cliente" : nome)) {
        out += common::is_alnum(cp) || cp == U'_' ? cp : U'_';
    }
    return common::encode_utf8(out);
}

std::string _arquivo_marco(std::string_view nome) {
    return fmt::format("lembretes_marco_{}.txt", _nome_arquivo(nome));
}

common::Date marco_inicio(const Cliente& cli, const LembretesCfg& cfg,
                          const std::filesystem::path& data_dir) {
    const auto data_iso = [](std::string_view t) {
        const std::string s = common::strip(t);
        return common::parse_iso_date(common::prefix(s, 10));
    };
    if (const auto d = data_iso(_texto(cfg.value("desde", Json())))) return *d;
    const auto arquivo = data_dir / _arquivo_marco(nome_cliente(cli));
    try {
        if (const auto d = data_iso(common::read_file(arquivo))) return *d;
    } catch (const std::exception&) {
        // No mark yet, or unreadable: today becomes the mark.
    }
    const common::Date hoje = common::local_today();
    try {
        common::write_file(arquivo, common::iso(hoje));
    } catch (const std::exception&) {
        // Today still holds for this run; the next run tries to write it again.
    }
    return hoje;
}

}  // namespace tervane::reminders
