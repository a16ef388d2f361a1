#pragma once
// A bank that answers from the fuzz input: each answer is a status byte and a body. The
// transport's seam carries it, so the adapters read it exactly as they read the network's.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/transporte.h"
#include "billing/types.h"

namespace tervane::fuzz {

inline constexpr const char* SEGREDO = "segredo-do-cliente-123";
inline constexpr int PEDIDOS_MAX = 40;  // a walk past this is answered 503

// An account of `banco` whose requests go nowhere.
billing::ContaCfg conta_falsa(const char* banco);
billing::BoletoPendente boleto_falso();

// The first byte picks the status (most values the success code `sucesso`, the rest 400, 401,
// 404, 429, 500); the remaining bytes are the body, and a 429's Retry-After as well.
billing::Resposta resposta(std::string_view campo, long sucesso);

// Every request answered by `responder` (method, path) until PEDIDOS_MAX; sleeping skipped.
void atender(
    std::function<billing::Resposta(std::string_view metodo, std::string_view path)> responder);

}  // namespace tervane::fuzz
