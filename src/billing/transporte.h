#pragma once
// HTTPS to the banks: a client certificate per account, form and JSON bodies, tokens.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/types.h"

namespace tervane::billing {

inline constexpr const char* UA = "PostmanRuntime/7.39.0";
inline constexpr double TEMPO_LIMITE = 40;  // seconds for one whole request

struct TlsCtx {
    std::string cert, key;  // PEM files of the client certificate chain and its private key
    std::string cas;        // trusted roots in PEM; empty: the system's own
    // The account's requests reuse a few handles, each set up once (the roots handed over
    // once, not per request) and keeping its connection while the bank does; requests in
    // flight together each take one. Their TLS sessions are shared, so a new connection
    // resumes one instead of a full handshake.
    mutable std::mutex mtx;
    // A new connection loads the roots: one at a time, as libcrypto's loaders side by side
    // spend several times the work on their locks.
    mutable std::mutex abrindo;
    mutable std::shared_ptr<void> partilha;             // CURLSH, outlives the handles
    mutable std::vector<std::shared_ptr<void>> livres;  // CURL handles not in use
};

struct Resposta {
    long status = 0;
    std::string texto;        // the body as UTF-8, invalid bytes dropped
    std::string retry_after;  // the Retry-After header of the answer, if any
};

// A 429 waits for the bank's Retry-After once, at most this long (seconds).
inline constexpr double ESPERA_MAXIMA_429 = 30;

// Checks the certificate, then the key; throws the message naming the missing file.
std::shared_ptr<const TlsCtx> c6_ctx(const ContaCfg& cfg);

// One request to cfg.host + path over cfg._ctx. 4xx and 5xx come back as answers; only
// transport failures (no connection, TLS, time-out) throw. With a token of the account's
// session (sessao.h) the session's current token is sent, a 401 takes a new one once, and
// a 429 waits for Retry-After once, then fails naming the bank and the request.
Resposta c6(const ContaCfg& cfg, std::string_view metodo, std::string_view path,
            std::string_view token = {}, const std::optional<Json>& corpo = std::nullopt,
            bool form = false);

// The token answer's access_token and lifetime.
Token pedir_token_c6(const ContaCfg& cfg);
Token pedir_token_inter(const ContaCfg& cfg);
std::string token_c6(const ContaCfg& cfg);
std::string token_inter(const ContaCfg& cfg);

// POSTs a create. No answer (transport failure) or a 5xx fails with `rotulo` and a note that
// the charge may exist and is looked up by the next run (`consulta`: "pela referencia X");
// any other answer is returned.
Resposta _criar(const ContaCfg& cfg, std::string_view path, std::string_view token,
                const Json& corpo, std::string_view rotulo, std::string_view consulta);

// A token endpoint's answer as a message may quote it: every token and secret value masked
// whole, in JSON and in form text alike, even when the answer is cut.
std::string _sem_tokens(std::string_view resposta);

// A libcurl header callback that keeps the Retry-After value in the std::string `destino`.
size_t _cabecalho_retry_after(char* dados, size_t tamanho, size_t n, void* destino);
// Retry-After in seconds; none when absent or not a number of seconds.
std::optional<double> _segundos_retry_after(const std::string& retry_after);

// Form body: the fields URL-encoded in their order, blanks as "+".
std::string _form(const Json& campos);
std::string _form_valor(std::string_view valor);

// Seam for tests: the time-out of every request in seconds; 0 restores TEMPO_LIMITE.
void set_tempo_limite(double segundos);

// Seam for tests and the fuzz harnesses: when set, it answers every request (method, path,
// body as sent) in place of the bank; an empty function restores the network.
using Rede =
    std::function<Resposta(std::string_view metodo, std::string_view path, std::string_view corpo)>;
void set_rede(Rede rede);

}  // namespace tervane::billing
