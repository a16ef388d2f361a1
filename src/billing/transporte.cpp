#include "billing/transporte.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "agent/config/ajustes.h"
#include "billing/texto.h"
#include "common/unicode.h"
#include "platform/raizes.h"

namespace tervane::billing {
namespace {

namespace fs = std::filesystem;

std::atomic<double> tempo_limite{0};
Rede rede_de_teste;

void exigir_arquivo(const ContaCfg& cfg, const char* rotulo, const std::string& path) {
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(fs::path(path), ec)) return;
    throw std::runtime_error(fmt::format(
        "conta {}: {} nao encontrado no caminho {} desta maquina. Copie o arquivo para esse "
        "caminho (o mesmo configurado na conta no ERP) ou ajuste o caminho na config.",
        cfg.conta, rotulo, _repr(path)));
}

void iniciar_curl() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl nao inicializou");
        }
    });
}

size_t guardar(char* dados, size_t tamanho, size_t n, void* destino) {
    static_cast<std::string*>(destino)->append(dados, tamanho * n);
    return tamanho * n;
}

struct Cabecalhos {
    curl_slist* lista = nullptr;
    ~Cabecalhos() { curl_slist_free_all(lista); }
    void add(const std::string& linha) {
        curl_slist* nova = curl_slist_append(lista, linha.c_str());
        if (!nova) throw std::bad_alloc();
        lista = nova;
    }
};

template <typename T>
void opcao(CURL* h, CURLoption o, T valor) {
    const CURLcode rc = curl_easy_setopt(h, o, valor);
    if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
}

std::string token(const ContaCfg& cfg, const char* banco, const char* path, const Json& form) {
    const Resposta r = c6(cfg, "POST", path, {}, form, true);
    if (r.status != 200) {
        throw std::runtime_error(fmt::format("auth {} conta {}: {} {}", banco, cfg.conta, r.status,
                                             _trecho(r.texto, 200, cfg)));
    }
    // The parser's own message would quote the answer, which may hold the token.
    Json d;
    try {
        d = common::json_parse(r.texto);
    } catch (const std::exception&) {
        throw std::runtime_error(
            fmt::format("auth {} conta {}: resposta do token nao e JSON", banco, cfg.conta));
    }
    const auto it = d.is_object() ? d.find("access_token") : d.end();
    if (it == d.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        throw std::runtime_error(
            fmt::format("auth {} conta {}: resposta do token sem access_token", banco, cfg.conta));
    }
    return it->get<std::string>();
}

}  // namespace

std::shared_ptr<const TlsCtx> c6_ctx(const ContaCfg& cfg) {
    exigir_arquivo(cfg, "certificado (.crt)", cfg.cert);
    exigir_arquivo(cfg, "chave (.key)", cfg.key);
    auto ctx = std::make_shared<TlsCtx>();
    ctx->cert = cfg.cert;
    ctx->key = cfg.key;
    ctx->cas = platform::raizes_com(config::ajuste("CA_BUNDLE"));
    return ctx;
}

std::string _form_valor(std::string_view valor) {
    std::string out;
    for (unsigned char c : valor) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::string _form(const Json& campos) {
    std::string out;
    for (const auto& [k, v] : campos.items()) {
        if (!out.empty()) out += '&';
        out += _form_valor(k) + '=' + _form_valor(v.is_string() ? v.get<std::string>() : v.dump());
    }
    return out;
}

void set_tempo_limite(double segundos) {
    tempo_limite = segundos;
}

void set_rede(Rede rede) {
    rede_de_teste = std::move(rede);
}

Resposta c6(const ContaCfg& cfg, std::string_view metodo, std::string_view path,
            std::string_view token, const std::optional<Json>& corpo, bool form) {
    if (!cfg._ctx) throw std::logic_error("conta " + cfg.conta + ": contexto TLS ausente");
    iniciar_curl();
    const TlsCtx& tls = *cfg._ctx;
    std::lock_guard lock(tls.mtx);
    if (!tls.conexao) {
        CURL* novo = curl_easy_init();
        if (!novo) throw std::runtime_error("libcurl: curl_easy_init falhou");
        tls.conexao.reset(novo, curl_easy_cleanup);
    }
    CURL* h = static_cast<CURL*>(tls.conexao.get());
    curl_easy_reset(h);  // options anew; the live connection stays

    Cabecalhos cab;
    cab.add(std::string("User-Agent: ") + UA);
    cab.add("Accept: */*");
    cab.add("Expect:");  // no 100-continue round trip
    std::string body;
    if (form) {
        cab.add("Content-Type: application/x-www-form-urlencoded");
        body = _form(corpo.value_or(Json::object()));
    } else if (corpo) {
        cab.add("Content-Type: application/json");
        body = common::json_compact(*corpo, common::Ascii::escape);
    }
    if (!token.empty()) cab.add("Authorization: Bearer " + std::string(token));
    if (rede_de_teste) {
        Resposta r = rede_de_teste(metodo, path, body);
        return {r.status, common::drop_invalid_utf8(r.texto)};  // as from the network
    }

    const std::string url = cfg.host + std::string(path);
    const std::string verbo(metodo);
    opcao(h, CURLOPT_URL, url.c_str());
    opcao(h, CURLOPT_PROTOCOLS_STR, "https");
    opcao(h, CURLOPT_NOSIGNAL, 1L);
    opcao(h, CURLOPT_HTTPHEADER, cab.lista);
    opcao(h, CURLOPT_SSLCERT, tls.cert.c_str());
    opcao(h, CURLOPT_SSLCERTTYPE, "PEM");
    opcao(h, CURLOPT_SSLKEY, tls.key.c_str());
    opcao(h, CURLOPT_SSLKEYTYPE, "PEM");
    opcao(h, CURLOPT_SSL_VERIFYPEER, 1L);
    opcao(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_blob cas{const_cast<char*>(tls.cas.data()), tls.cas.size(), CURL_BLOB_NOCOPY};
    if (!tls.cas.empty()) opcao(h, CURLOPT_CAINFO_BLOB, &cas);
    const double limite = tempo_limite > 0 ? tempo_limite.load() : TEMPO_LIMITE;
    opcao(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limite * 1000));
    if (verbo == "GET") {
        opcao(h, CURLOPT_HTTPGET, 1L);
    } else {
        if (verbo != "POST") opcao(h, CURLOPT_CUSTOMREQUEST, verbo.c_str());
        opcao(h, CURLOPT_POSTFIELDS, body.c_str());
        opcao(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    std::string recebido;
    opcao(h, CURLOPT_WRITEFUNCTION, guardar);
    opcao(h, CURLOPT_WRITEDATA, &recebido);
    char erro[CURL_ERROR_SIZE] = "";
    opcao(h, CURLOPT_ERRORBUFFER, erro);

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        const std::string detalhe = erro[0] ? fmt::format(": {}", erro) : "";
        throw std::runtime_error(
            fmt::format("{} {}: {}{}", verbo, url, curl_easy_strerror(rc), detalhe));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return {status, common::drop_invalid_utf8(recebido)};
}

std::string token_c6(const ContaCfg& cfg) {
    return token(cfg, "C6", "/v1/auth/",
                 Json{{"grant_type", "client_credentials"},
                      {"client_id", cfg.cid},
                      {"client_secret", cfg.csec}});
}

std::string token_inter(const ContaCfg& cfg) {
    return token(cfg, "Inter", "/oauth/v2/token",
                 Json{{"client_id", cfg.cid},
                      {"client_secret", cfg.csec},
                      {"grant_type", "client_credentials"},
                      {"scope", cfg.scope.empty() ? "boleto-cobranca.read boleto-cobranca.write"
                                                  : cfg.scope}});
}

}  // namespace tervane::billing
