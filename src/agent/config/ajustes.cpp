#include "agent/config/ajustes.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "agent/config/confianca.h"
#include "common/files.h"
#include "common/inteiro.h"

namespace tervane::config {
namespace {

using common::Json;

struct Ajuste {
    const char* chave;
    const char* padrao;
};

// Factory values; ajustes.json may override each one.
constexpr Ajuste AJUSTES[] = {
    {"CA_BUNDLE", ""},
    {"GW_HOST", "gw.velmora.com.br"},
    {"GW_PORT_SSH", "2222"},
    {"GRAPH_HOST", "https://graph.facebook.com"},
    {"RELAY_HOST", "smtp.velmora.com.br"},
    {"RELAY_REMETENTE", "cobranca@velmora.com.br"},
    {"MAIL_DOMINIO", "velmora.com.br"},
    {"REPLY_TO", "Suporte Velmora <suporte@velmora.com.br>"},
    {"CONTATO", "Duvidas, pode chamar no numero 11940028922 - Marina (Velmora)"},
    {"ASSINATURA", ""},  // empty: the same text as CONTATO
    {"SENHA_PADRAO_BANCO", "masterkey"},
    // Bank requests of one account in flight together.
    {"EM_VOO", "8"},
    // ERP connections at once for the write-backs of a batch.
    {"CONEXOES_ERP", "4"},
    // Calls per minute at each endpoint. C6 publishes no limit; Inter's published one.
    {"C6_POR_MINUTO", "600"},
    {"INTER_POR_MINUTO", "120"},
};

struct Inteiro {
    const char* chave;
    common::Faixa faixa;
};

// Settings that are whole numbers, kept in decimal: ssh takes the port that way.
constexpr Inteiro INTEIROS[] = {
    {"GW_PORT_SSH", common::FAIXA_PORTA},
    {"EM_VOO", {1, 64}},
    {"CONEXOES_ERP", {1, 32}},
    {"C6_POR_MINUTO", {1, 1000000}},
    {"INTER_POR_MINUTO", {1, 1000000}},
};

// Where the programs connect and whom they trust: from a file that others can change, the
// service uses none of them (the work that needs one stops with the refusal).
constexpr const char* DESTINOS[] = {"HOSTS", "CA_BUNDLE", "GW_HOST", "GRAPH_HOST", "RELAY_HOST"};

Json hosts_padrao() {
    return Json{
        {"336",
         {{"H", "https://baas-api-sandbox.c6bank.info"}, {"P", "https://baas-api.c6bank.info"}}},
        {"077",
         {{"H", "https://cdpj-sandbox.partners.uatinter.co"},
          {"P", "https://cdpj.partners.bancointer.com.br"}}}};
}

struct Valores {
    std::map<std::string, std::string, std::less<>> texto;
    Json hosts;
    std::vector<std::string> recusados;  // DESTINOS not to be used, with the line that says why
    std::string recusa;
};

void conferir(const Valores& v, std::string_view key) {
    if (std::find(v.recusados.begin(), v.recusados.end(), key) != v.recusados.end()) {
        throw std::runtime_error(v.recusa);
    }
}

Valores padrao() {
    Valores v;
    for (const auto& a : AJUSTES) v.texto[a.chave] = a.padrao;
    v.texto["ASSINATURA"] = v.texto["CONTATO"];
    v.hosts = hosts_padrao();
    return v;
}

std::mutex mtx;
Valores& valores() {
    static Valores v = padrao();
    return v;
}

std::string como_texto(const Json& j) {
    return j.is_string() ? j.get<std::string>() : j.dump();
}

// One bank's pair: each URL given overrides its default, one absent or null keeps it.
void mesclar_host(Json& hosts, const std::string& banco, const Json& urls,
                  const std::filesystem::path& path) {
    if (urls.is_null()) return;
    if (!urls.is_object()) {
        throw std::runtime_error(fmt::format(
            "ajustes invalidos em {}: HOSTS[\"{}\"] deve ser um objeto", path.string(), banco));
    }
    Json& par = hosts[banco];
    if (!par.is_object()) par = Json::object();
    for (const char* amb : {"H", "P"}) {
        const auto it = urls.find(amb);
        if (it == urls.end() || it->is_null()) continue;
        if (!it->is_string()) {
            throw std::runtime_error(
                fmt::format("ajustes invalidos em {}: HOSTS[\"{}\"][\"{}\"] deve ser um texto",
                            path.string(), banco, amb));
        }
        par[amb] = *it;
    }
}

}  // namespace

void carregar_ajustes(const std::filesystem::path& data_dir) {
    const auto path = data_dir / "ajustes.json";
    Valores v = padrao();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        const Configuracao lida = ler_configuracao(path);
        Json doc;
        try {
            doc = common::json_parse(common::strip_bom(lida.texto));
        } catch (const common::ErroJson& e) {
            // A file that cannot be read says so itself, naming the file.
            throw common::ErroJson(
                fmt::format("ajustes invalidos em {}: {}", common::utf8_name(path), e.what()));
        }
        if (!doc.is_object()) {
            throw std::runtime_error(
                fmt::format("ajustes invalidos em {}: o arquivo deve conter um objeto JSON",
                            common::utf8_name(path)));
        }
        for (const auto& a : AJUSTES) {
            const auto it = doc.find(a.chave);
            if (it != doc.end() && !it->is_null()) v.texto[a.chave] = como_texto(*it);
        }
        for (const auto& i : INTEIROS) {
            const auto it = doc.find(i.chave);
            if (it == doc.end() || it->is_null()) continue;
            const auto n = common::inteiro_em(*it, i.faixa);
            if (!n) {
                throw std::runtime_error(fmt::format("ajustes invalidos em {}: a chave \"{}\" {}",
                                                     common::utf8_name(path), i.chave,
                                                     common::fora_da_faixa(i.faixa, *it)));
            }
            v.texto[i.chave] = std::to_string(*n);
        }
        const auto assinatura = doc.find("ASSINATURA");
        if (assinatura == doc.end() || assinatura->is_null())
            v.texto["ASSINATURA"] = v.texto["CONTATO"];
        const auto h = doc.find("HOSTS");
        if (h != doc.end() && !h->is_null()) {
            if (!h->is_object()) {
                throw std::runtime_error(fmt::format(
                    "ajustes invalidos em {}: HOSTS deve ser um objeto", common::utf8_name(path)));
            }
            for (const auto& [banco, urls] : h->items()) mesclar_host(v.hosts, banco, urls, path);
        }
        if (!lida.escritores.empty()) {
            for (const char* d : DESTINOS) {
                const auto it = doc.find(d);
                if (it != doc.end() && !it->is_null()) v.recusados.emplace_back(d);
            }
            if (!v.recusados.empty()) {
                v.recusa = recusar(
                    path, lida.escritores,
                    fmt::format("os endereços e certificados ({})", fmt::join(v.recusados, ", ")));
            }
        }
    }
    std::lock_guard lock(mtx);
    valores() = std::move(v);
}

const std::string& ajuste(std::string_view key) {
    std::lock_guard lock(mtx);
    conferir(valores(), key);
    const auto& t = valores().texto;
    const auto it = t.find(key);
    if (it == t.end()) throw std::logic_error(fmt::format("ajuste desconhecido: {}", key));
    return it->second;
}

long long ajuste_inteiro(std::string_view key) {
    return std::stoll(ajuste(key));  // checked when read
}

const Json& hosts() {
    std::lock_guard lock(mtx);
    conferir(valores(), "HOSTS");
    return valores().hosts;
}

}  // namespace tervane::config
