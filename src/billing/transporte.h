#pragma once
// HTTPS to the banks: a client certificate per account, form and JSON bodies, tokens.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "billing/types.h"

namespace tervane::billing {

inline constexpr const char* UA = "PostmanRuntime/7.39.0";
inline constexpr double TEMPO_LIMITE = 40;  // seconds for one whole request

struct TlsCtx {
    std::string cert, key;  // PEM files of the client certificate chain and its private key
    std::string cas;        // trusted roots in PEM; empty: the system's own
    // The account's requests of one cycle share one connection while the bank keeps it open,
    // so the handshake and the parsing of the roots happen once, not per boleto.
    mutable std::mutex mtx;
    mutable std::shared_ptr<void> conexao;
};

struct Resposta {
    long status = 0;
    std::string texto;  // the body as UTF-8, invalid bytes dropped
};

// Checks the certificate, then the key; throws the message naming the missing file.
std::shared_ptr<const TlsCtx> c6_ctx(const ContaCfg& cfg);

// One request to cfg.host + path over cfg._ctx. 4xx and 5xx come back as answers; only
// transport failures (no connection, TLS, time-out) throw.
Resposta c6(const ContaCfg& cfg, std::string_view metodo, std::string_view path,
            std::string_view token = {}, const std::optional<Json>& corpo = std::nullopt,
            bool form = false);

std::string token_c6(const ContaCfg& cfg);
std::string token_inter(const ContaCfg& cfg);

// Form body: the fields URL-encoded in their order, blanks as "+".
std::string _form(const Json& campos);
std::string _form_valor(std::string_view valor);

// Seam for tests: the time-out of every request in seconds; 0 restores TEMPO_LIMITE.
void set_tempo_limite(double segundos);

// Seam for tests and the fuzz harnesses: when set, it answers every request (method, path,
// body as sent) in place of the bank; an empty function restores the network.
using Rede = std::function<Resposta(std::string_view metodo, std::string_view path,
                                    std::string_view corpo)>;
void set_rede(Rede rede);

}  // namespace tervane::billing
