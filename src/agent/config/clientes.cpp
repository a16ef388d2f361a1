#include "agent/config/clientes.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "agent/config/confianca.h"
#include "agent/config/paths.h"
#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"
#include "platform/protect.h"

namespace tervane::config {
namespace {

using common::Json;

// Its `nome` when that is a text, else its place in the list when known.
std::string nome_para_mensagem(const Cliente& cli, std::optional<size_t> pos) {
    const auto it = cli.is_object() ? cli.find("nome") : cli.end();
    if (it != cli.end() && it->is_string()) return it->get<std::string>();
    return pos ? fmt::format("#{}", *pos + 1) : "(sem nome)";
}

struct Protegido {
    const char* chave;  // dotted path inside the entry
    const char* como;   // how the message names it
};

// The values the configuration window stores protected.
constexpr Protegido PROTEGIDOS[] = {
    {"password", "senha protegida de '{}' (chave {}) nao pode ser lida nesta maquina"},
    {"lembretes.whatsapp.waba.token",
     "token protegido de '{}' (chave {}) nao pode ser lido nesta maquina"},
};

// The text at a dotted path, when every step is an object.
Json* texto_em(Json& obj, std::string_view chave) {
    Json* v = &obj;
    for (size_t ini = 0; ini <= chave.size();) {
        const size_t fim = std::min(chave.find('.', ini), chave.size());
        if (!v->is_object()) return nullptr;
        const auto it = v->find(chave.substr(ini, fim - ini));
        if (it == v->end()) return nullptr;
        v = &*it;
        ini = fim + 1;
    }
    return v->is_string() ? v : nullptr;
}

void revelar(Cliente& cli, size_t pos, Ilegivel ilegivel) {
    for (const auto& p : PROTEGIDOS) {
        Json* v = texto_em(cli, p.chave);
        if (!v || !platform::protegido(v->get_ref<const std::string&>())) continue;
        try {
            *v = platform::desproteger(v->get_ref<const std::string&>());
        } catch (const std::exception&) {
            if (ilegivel == Ilegivel::fica_lacrado) continue;
            throw std::runtime_error("clientes.json: " + fmt::format(fmt::runtime(p.como),
                                                                     nome_para_mensagem(cli, pos),
                                                                     p.chave));
        }
    }
}

Json ler_lista(const fs::path& arquivo) {
    const Configuracao lida = ler_configuracao(arquivo);
    if (!lida.escritores.empty()) {
        throw std::runtime_error(recusar(
            arquivo, lida.escritores, "os clientes (conexões do ERP, senhas e canais de envio)"));
    }
    const std::string texto = common::strip_bom(lida.texto);
    try {
        return common::json_parse(texto);
    } catch (const common::ErroJson& e) {
        throw common::ErroJson(fmt::format("{}: {}", common::utf8_name(arquivo), e.what()));
    }
}

AgentCfg cfg_padrao() {
    return AgentCfg{{"intervalo", INTERVALO_PADRAO}, {"dias", DIAS_PADRAO}, {"fbclient", ""}};
}

int inteiro(const AgentCfg& cfg, const char* chave, common::Faixa f, int padrao) {
    const auto it = cfg.is_object() ? cfg.find(chave) : cfg.end();
    if (it == cfg.end() || it->is_null()) return padrao;
    if (const auto n = common::inteiro_em(*it, f)) return static_cast<int>(*n);
    common::say(fmt::format("agent.json: a chave \"{}\" {}; usado {}", chave,
                            common::fora_da_faixa(f, *it), padrao));
    return padrao;
}

}  // namespace

bool _booleano(const Cliente& cli, const char* chave, bool padrao) {
    const auto it = cli.is_object() ? cli.find(chave) : cli.end();
    if (it == cli.end() || it->is_null()) return padrao;
    if (it->is_boolean()) return it->get<bool>();
    throw std::runtime_error(
        fmt::format("clientes.json: cliente '{}': a chave \"{}\" deve ser true ou false, veio {}",
                    nome_para_mensagem(cli, std::nullopt), chave,
                    common::prefix(common::json_compact(*it), 60)));
}

int _inteiro(const Cliente& cli, std::string_view chave, const Json& v, common::Faixa f) {
    if (const auto n = common::inteiro_em(v, f)) return static_cast<int>(*n);
    throw std::runtime_error(fmt::format("clientes.json: cliente '{}': a chave \"{}\" {}",
                                         nome_para_mensagem(cli, std::nullopt), chave,
                                         common::fora_da_faixa(f, v)));
}

common::Feriados _feriados(const Cliente& cli, const Json& v) {
    const auto recusa = [&](const Json& veio) {
        return std::runtime_error(fmt::format(
            "clientes.json: cliente '{}': a chave \"lembretes.feriados\" deve ser uma lista de "
            "datas \"AAAA-MM-DD\", veio {}",
            nome_para_mensagem(cli, std::nullopt),
            common::prefix(common::json_compact(veio, common::Ascii::keep), 60)));
    };
    if (v.is_null()) return {};
    if (!v.is_array()) throw recusa(v);
    common::Feriados out;
    for (const auto& d : v) {
        const auto dia = d.is_string() ? common::parse_iso_date(common::strip(d.get<std::string>()))
                                       : std::nullopt;
        if (!dia) throw recusa(d);
        out.push_back(*dia);
    }
    return out;
}

common::Feriados feriados_locais(const Cliente& cli) {
    const auto lembretes = cli.is_object() ? cli.find("lembretes") : cli.end();
    if (lembretes == cli.end() || !lembretes->is_object()) return {};
    return _feriados(cli, lembretes->value("feriados", Json()));
}

std::vector<Cliente> carregar_clientes(Ilegivel ilegivel) {
    return carregar_clientes(data_dir(), base_dir(), ilegivel);
}

std::string sem_clientes() {
    return fmt::format("nenhum cliente configurado em {} (crie-o com: tervane-agent --config)",
                       common::utf8_name(data_dir() / "clientes.json"));
}

std::vector<Cliente> carregar_clientes(const fs::path& data, const fs::path& base,
                                       Ilegivel ilegivel) {
    const fs::path pastas[] = {data, base};
    for (const auto& pasta : pastas) {
        const fs::path arquivo = pasta / "clientes.json";
        std::error_code ec;
        if (!fs::exists(arquivo, ec)) continue;
        Json doc = ler_lista(arquivo);
        if (!doc.is_array()) {
            throw std::runtime_error(
                fmt::format("{}: deve conter uma lista de clientes", common::utf8_name(arquivo)));
        }
        std::vector<Cliente> clientes;
        for (size_t i = 0; i < doc.size(); ++i) {
            if (!doc[i].is_object()) {
                throw std::runtime_error(fmt::format("{}: o cliente {} nao e um objeto JSON",
                                                     common::utf8_name(arquivo), i + 1));
            }
            revelar(doc[i], i, ilegivel);
            clientes.push_back(std::move(doc[i]));
        }
        return clientes;
    }
    return {};
}

AgentCfg _load_agent_cfg(const fs::path& agent_cfg) {
    try {
        std::error_code ec;
        if (!fs::exists(agent_cfg, ec)) return cfg_padrao();
        const Configuracao lida = ler_configuracao(agent_cfg);
        Json doc = common::json_parse(common::strip_bom(lida.texto));
        if (!doc.is_object()) return cfg_padrao();
        if (!lida.escritores.empty() &&
            !fbclient_override(packaged_build(), fs::path(), doc).empty()) {
            recusar(agent_cfg, lida.escritores, "a biblioteca fbclient");
        }
        return doc;
    } catch (const std::exception&) {
        return cfg_padrao();
    }
}

void _save_agent_cfg(const fs::path& agent_cfg, const AgentCfg& cfg) {
    gravar_configuracao(agent_cfg, common::json_indent(cfg, common::Ascii::keep));
}

int intervalo_de(const AgentCfg& cfg) {
    return inteiro(cfg, "intervalo", FAIXA_INTERVALO, INTERVALO_PADRAO);
}

int dias_de(const AgentCfg& cfg) {
    return inteiro(cfg, "dias", FAIXA_DIAS, DIAS_PADRAO);
}

int dias_max_de(const AgentCfg& cfg) {
    return inteiro(cfg, "dias_max", FAIXA_DIAS, DIAS_MAX_PADRAO);
}

}  // namespace tervane::config
