#pragma once
// Calls per minute each bank takes at each endpoint: a request waits for its turn instead of
// being refused, and a 429 holds back every request of its endpoint.
#include <string>
#include <string_view>

#include "billing/types.h"

namespace tervane::billing {

struct Cota {
    std::string chave;     // the application at one host and one endpoint
    long long por_minuto;  // 0: the endpoint has no budget
};

// The budget a request counts against.
Cota cota_de(const ContaCfg& cfg, std::string_view verbo, std::string_view path);

// Whether a call waits out a 429's pause, or comes from the request that already waited it.
enum class Pausa { respeitar, cumprida };

// Waits until one more call fits within the last minute, then counts it. A stop asked for
// meanwhile fails before anything is sent.
void aguardar_vez(const Cota& c, Pausa pausa = Pausa::respeitar);

// After a 429: no call of this budget goes out for `segundos`.
void adiar(const Cota& c, double segundos);

// The bank took a call of this budget again after its 429: the pause is over.
void retomar(const Cota& c);

// Forgets every count and pause (tests).
void esquecer_cotas();

}  // namespace tervane::billing
