#include "billing/transporte.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "agent/config/ajustes.h"
#include "billing/campos.h"
#include "billing/certificado.h"
#include "billing/cota.h"
#include "billing/sessao.h"
#include "billing/texto.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/unicode.h"
#include "platform/raizes.h"

namespace tervane::billing {
namespace {

namespace fs = std::filesystem;

std::atomic<double> tempo_limite{0};
Rede rede_de_teste;

void exigir_arquivo(const ContaCfg& cfg, const char* rotulo, const std::string& path) {
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(common::utf8_path(path), ec)) return;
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

// Seconds to wait for a 429: Retry-After in seconds, bounded; 1 when absent or unreadable.
double espera_429(const std::string& retry_after) {
    return std::min(ESPERA_MAXIMA_429, _segundos_retry_after(retry_after).value_or(1));
}

std::string nome_do_banco(const ContaCfg& cfg) {
    const BankAdapter* ad = adapter(cfg.banco);
    return ad ? ad->nome : cfg.banco;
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

Token token(const ContaCfg& cfg, const char* banco, const char* path, const Json& form) {
    const Resposta r = c6(cfg, "POST", path, {}, form, true);
    if (r.status != 200) {
        throw std::runtime_error(fmt::format("auth {} conta {}: {} {}", banco, cfg.conta, r.status,
                                             _trecho(_sem_tokens(r.texto), 200, cfg)));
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
    std::optional<Decimal> n;
    try {
        n = common::decimal_from_json(_valor(d, "expires_in"));
    } catch (const common::ErroDecimal&) {
        // beyond any lifetime: unknown, as when absent
    }
    const double segundos = n && *n > 0 && *n < 1e7 ? n->convert_to<double>() : 0;
    return {it->get<std::string>(), segundos};
}

Resposta enviar(const ContaCfg& cfg, const Cota& cota, Pausa pausa, const std::string& verbo,
                std::string_view path, std::string_view token, const std::optional<Json>& corpo,
                bool form);

}  // namespace

std::shared_ptr<const TlsCtx> c6_ctx(const ContaCfg& cfg) {
    exigir_arquivo(cfg, "certificado (.crt)", cfg.cert);
    exigir_arquivo(cfg, "chave (.key)", cfg.key);
    checar_certificado(cfg);
    auto ctx = std::make_shared<TlsCtx>();
    ctx->cert = cfg.cert;
    ctx->key = cfg.key;
    ctx->cas = platform::raizes_com(config::ajuste("CA_BUNDLE"));
    return ctx;
}

size_t _cabecalho_retry_after(char* dados, size_t tamanho, size_t n, void* destino) {
    const std::string_view linha(dados, tamanho * n);
    constexpr std::string_view nome = "retry-after:";
    if (linha.size() > nome.size() && common::lower(linha.substr(0, nome.size())) == nome) {
        *static_cast<std::string*>(destino) = common::strip(linha.substr(nome.size()));
    }
    return tamanho * n;
}

std::optional<double> _segundos_retry_after(const std::string& retry_after) {
    // Characters first: a number beyond the decimal's range would throw.
    if (retry_after.empty() || retry_after.size() > 12 ||
        retry_after.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    const auto n = common::parse_decimal(retry_after);
    if (!n || *n < 0) return std::nullopt;
    return n->convert_to<double>();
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
    const std::string verbo(metodo);
    const Cota cota = cota_de(cfg, metodo, path);
    std::string tok = token.empty() ? "" : token_atual(cfg, std::string(token));
    Resposta r = enviar(cfg, cota, Pausa::respeitar, verbo, path, tok, corpo, form);
    if (r.status == 401 && !tok.empty()) {
        if (auto novo = renovar_token(cfg, tok)) {
            tok = *novo;
            r = enviar(cfg, cota, Pausa::respeitar, verbo, path, tok, corpo, form);
        }
    }
    if (r.status == 429) {
        const double espera = espera_429(r.retry_after);
        adiar(cota, espera);  // the requests in flight beside this one wait as well
        common::sleep_seconds(espera);
        r = enviar(cfg, cota, Pausa::cumprida, verbo, path, tok, corpo, form);
        if (r.status == 429) {
            throw std::runtime_error(fmt::format(
                "{} recusou {} {} por excesso de requisicoes (429) de novo apos esperar {} s; "
                "tenta na proxima execucao",
                nome_do_banco(cfg), verbo, path, espera));
        }
        retomar(cota);
    }
    return r;
}

namespace {

std::mutex travas_partilha[CURL_LOCK_DATA_LAST];

void travar(CURL*, curl_lock_data dado, curl_lock_access, void*) {
    travas_partilha[dado].lock();
}

void destravar(CURL*, curl_lock_data dado, void*) {
    travas_partilha[dado].unlock();
}

std::shared_ptr<void> nova_partilha() {
    CURLSH* sh = curl_share_init();
    if (!sh) throw std::runtime_error("libcurl: curl_share_init falhou");
    std::shared_ptr<void> p(sh, [](void* x) { curl_share_cleanup(static_cast<CURLSH*>(x)); });
    const bool ok =
        curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, travar) == CURLSHE_OK &&
        curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, destravar) == CURLSHE_OK &&
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (!ok) throw std::runtime_error("libcurl: partilha de sessoes TLS recusada");
    return p;
}

// The options every request of the account has in common, set once per handle.
std::shared_ptr<void> novo_handle(const TlsCtx& tls) {
    CURL* novo = curl_easy_init();
    if (!novo) throw std::runtime_error("libcurl: curl_easy_init falhou");
    std::shared_ptr<void> p(novo, curl_easy_cleanup);
    opcao(novo, CURLOPT_PROTOCOLS_STR, "https");
    opcao(novo, CURLOPT_NOSIGNAL, 1L);
    opcao(novo, CURLOPT_SHARE, static_cast<CURLSH*>(tls.partilha.get()));
    opcao(novo, CURLOPT_SSLCERT, tls.cert.c_str());
    opcao(novo, CURLOPT_SSLCERTTYPE, "PEM");
    opcao(novo, CURLOPT_SSLKEY, tls.key.c_str());
    opcao(novo, CURLOPT_SSLKEYTYPE, "PEM");
    if (const CURLcode rc = platform::verificar_par(novo, tls.cas); rc != CURLE_OK) {
        throw std::runtime_error(curl_easy_strerror(rc));
    }
    opcao(novo, CURLOPT_WRITEFUNCTION, guardar);
    opcao(novo, CURLOPT_HEADERFUNCTION, _cabecalho_retry_after);
    return p;
}

// A handle of the account for one request, back among the free ones afterwards.
class Emprestimo {
public:
    explicit Emprestimo(const TlsCtx& tls) : tls_(tls) {
        std::lock_guard lock(tls.mtx);
        if (!tls.partilha) tls.partilha = nova_partilha();
        if (!tls.livres.empty()) {
            h_ = std::move(tls.livres.back());
            tls.livres.pop_back();
        } else {
            h_ = novo_handle(tls);
            novo_ = true;
        }
    }
    ~Emprestimo() {
        std::lock_guard lock(tls_.mtx);
        tls_.livres.push_back(std::move(h_));
    }
    Emprestimo(const Emprestimo&) = delete;
    Emprestimo& operator=(const Emprestimo&) = delete;
    CURL* get() const { return static_cast<CURL*>(h_.get()); }
    bool novo() const { return novo_; }

private:
    const TlsCtx& tls_;
    std::shared_ptr<void> h_;
    bool novo_ = false;
};

Resposta enviar(const ContaCfg& cfg, const Cota& cota, Pausa pausa, const std::string& verbo,
                std::string_view path, std::string_view token, const std::optional<Json>& corpo,
                bool form) {
    if (!cfg._ctx) throw std::logic_error("conta " + cfg.conta + ": contexto TLS ausente");
    iniciar_curl();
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
        Resposta r = rede_de_teste(verbo, path, body);
        r.texto = common::drop_invalid_utf8(r.texto);  // as from the network
        return r;
    }
    aguardar_vez(cota, pausa);  // only the bank's own network has a budget to keep

    const Emprestimo emprestado(*cfg._ctx);
    CURL* h = emprestado.get();
    const std::string url = cfg.host + std::string(path);
    opcao(h, CURLOPT_URL, url.c_str());
    opcao(h, CURLOPT_HTTPHEADER, cab.lista);
    const double limite = tempo_limite > 0 ? tempo_limite.load() : TEMPO_LIMITE;
    opcao(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limite * 1000));
    if (verbo == "GET") {
        opcao(h, CURLOPT_HTTPGET, 1L);
        opcao(h, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    } else {
        opcao(h, CURLOPT_POSTFIELDS, body.c_str());
        opcao(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        opcao(h, CURLOPT_CUSTOMREQUEST, verbo == "POST" ? nullptr : verbo.c_str());
    }
    std::string recebido, retry_after;
    opcao(h, CURLOPT_WRITEDATA, &recebido);
    opcao(h, CURLOPT_HEADERDATA, &retry_after);
    char erro[CURL_ERROR_SIZE] = "";
    opcao(h, CURLOPT_ERRORBUFFER, erro);

    std::unique_lock abrindo(cfg._ctx->abrindo, std::defer_lock);
    if (emprestado.novo()) abrindo.lock();
    const CURLcode rc = curl_easy_perform(h);
    if (abrindo) abrindo.unlock();
    opcao(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));  // the buffer ends here
    if (rc != CURLE_OK) {
        const std::string detalhe = erro[0] ? fmt::format(": {}", erro) : "";
        throw std::runtime_error(
            fmt::format("{} {}: {}{}", verbo, url, curl_easy_strerror(rc), detalhe));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return {status, common::drop_invalid_utf8(recebido), retry_after};
}

}  // namespace

Token pedir_token_c6(const ContaCfg& cfg) {
    return token(cfg, "C6", "/v1/auth/",
                 Json{{"grant_type", "client_credentials"},
                      {"client_id", cfg.cid},
                      {"client_secret", cfg.csec}});
}

Token pedir_token_inter(const ContaCfg& cfg) {
    return token(cfg, "Inter", "/oauth/v2/token",
                 Json{{"client_id", cfg.cid},
                      {"client_secret", cfg.csec},
                      {"grant_type", "client_credentials"},
                      {"scope", cfg.scope.empty() ? "boleto-cobranca.read boleto-cobranca.write"
                                                  : cfg.scope}});
}

}  // namespace tervane::billing

namespace tervane::billing {

std::string token_c6(const ContaCfg& cfg) {
    return pedir_token_c6(cfg).valor;
}

std::string token_inter(const ContaCfg& cfg) {
    return pedir_token_inter(cfg).valor;
}

Resposta _criar(const ContaCfg& cfg, std::string_view path, std::string_view token,
                const Json& corpo, std::string_view rotulo, std::string_view consulta) {
    const std::string banco = nome_do_banco(cfg);
    Resposta r;
    try {
        r = c6(cfg, "POST", path, token, corpo);
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format(
            "{}: sem resposta ({}) — a cobranca pode existir no {}; sera consultada {} na "
            "proxima execucao",
            rotulo, e.what(), banco, consulta));
    }
    if (r.status >= 500) {
        throw std::runtime_error(fmt::format(
            "{}: {} {} — a cobranca pode existir no {}; sera consultada {} na proxima execucao",
            rotulo, r.status, _trecho(r.texto, 1500, cfg, token), banco, consulta));
    }
    return r;
}

std::string _sem_tokens(std::string_view resposta) {
    static constexpr std::string_view CHAVES[] = {"access_token", "refresh_token", "id_token",
                                                  "client_secret", "token"};
    std::string out(resposta);
    const std::string minusculo = common::lower(out);
    // From the end, so replacing a value never moves the positions still to visit.
    std::vector<std::pair<size_t, size_t>> valores;
    for (std::string_view k : CHAVES) {
        for (size_t at = minusculo.find(k); at != std::string::npos;
             at = minusculo.find(k, at + 1)) {
            const bool antes_ok =
                at == 0 || !(std::isalnum(static_cast<unsigned char>(minusculo[at - 1])) ||
                             minusculo[at - 1] == '_');
            size_t i = at + k.size();
            if (!antes_ok) continue;
            if (i < out.size() && out[i] == '"') ++i;  // "key": "value"
            while (i < out.size() && (out[i] == ' ' || out[i] == '\t')) ++i;
            if (i >= out.size() || (out[i] != ':' && out[i] != '=')) continue;
            const bool form = out[i] == '=';
            ++i;
            while (i < out.size() && (out[i] == ' ' || out[i] == '\t')) ++i;
            size_t fim = i;
            if (!form && i < out.size() && out[i] == '"') {
                ++i;
                for (fim = i; fim < out.size() && out[fim] != '"'; ++fim) {
                    if (out[fim] == '\\') ++fim;
                }
            } else {
                while (fim < out.size() && !std::strchr("&,;}<\"' \t\r\n", out[fim])) ++fim;
            }
            fim = std::min(fim, out.size());
            if (fim > i) valores.emplace_back(i, fim);
        }
    }
    std::sort(valores.begin(), valores.end());
    std::vector<std::pair<size_t, size_t>> sem_sobrepor;
    for (const auto& v : valores) {
        if (sem_sobrepor.empty() || v.first >= sem_sobrepor.back().second) {
            sem_sobrepor.push_back(v);
        }
    }
    for (auto it = sem_sobrepor.rbegin(); it != sem_sobrepor.rend(); ++it) {
        out.replace(it->first, it->second - it->first, "***");
    }
    return out;
}

}  // namespace tervane::billing
