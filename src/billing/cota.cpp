#include "billing/cota.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "agent/config/ajustes.h"
#include "common/parada.h"

namespace tervane::billing {
namespace {

using Relogio = std::chrono::steady_clock;
constexpr auto MINUTO = std::chrono::seconds(60);

struct Endpoint {
    const char* banco;
    const char* metodo;
    const char* caminho;
    bool abaixo;           // paths below `caminho` ("/x/" + an id), else `caminho` itself
    long long por_minuto;  // 0: the C6_POR_MINUTO setting
};

// Inter's published production limits; C6 publishes none.
constexpr Endpoint ENDPOINTS[] = {
    {BANCO_INTER, "POST", "/oauth/v2/token", false, 5},
    {BANCO_INTER, "GET", "/cobranca/v3/cobrancas", false, 120},
    {BANCO_INTER, "POST", "/cobranca/v3/cobrancas", false, 120},
    {BANCO_INTER, "GET", "/cobranca/v3/cobrancas/", true, 120},
    {BANCO_C6, "POST", "/v1/auth/", false, 0},
    {BANCO_C6, "GET", "/v2/bank_slips", false, 0},
    {BANCO_C6, "POST", "/v2/bank_slips", false, 0},
    {BANCO_C6, "GET", "/v2/bank_slips/", true, 0},
};

struct Janela {
    std::deque<Relogio::time_point> chamadas;  // those of the last minute
    Relogio::time_point pausa_ate;
};

std::mutex mtx;
std::map<std::string, Janela>& janelas() {
    static std::map<std::string, Janela> j;
    return j;
}

bool casa(const Endpoint& e, std::string_view verbo, std::string_view caminho) {
    if (verbo != e.metodo) return false;
    const std::string_view base(e.caminho);
    if (!e.abaixo) return caminho == base;
    return caminho.size() > base.size() && caminho.substr(0, base.size()) == base;
}

}  // namespace

Cota cota_de(const ContaCfg& cfg, std::string_view verbo, std::string_view path) {
    const std::string_view caminho = path.substr(0, path.find('?'));
    for (size_t i = 0; i < std::size(ENDPOINTS); ++i) {
        const Endpoint& e = ENDPOINTS[i];
        if (cfg.banco != e.banco || !casa(e, verbo, caminho)) continue;
        const long long n = e.por_minuto ? e.por_minuto : config::ajuste_inteiro("C6_POR_MINUTO");
        return {cfg.host + '\n' + cfg.cid + '\n' + std::to_string(i), n};
    }
    return {"", 0};
}

void aguardar_vez(const Cota& c, Pausa pausa) {
    if (c.chave.empty()) return;
    for (;;) {
        Relogio::time_point ate;
        {
            std::lock_guard lock(mtx);
            Janela& j = janelas()[c.chave];
            const auto agora = Relogio::now();
            while (!j.chamadas.empty() && agora - j.chamadas.front() >= MINUTO) {
                j.chamadas.pop_front();
            }
            const bool cheia = j.chamadas.size() >= static_cast<size_t>(c.por_minuto);
            const bool pausada = pausa == Pausa::respeitar && agora < j.pausa_ate;
            if (!pausada && !cheia) {
                j.chamadas.push_back(agora);
                return;
            }
            ate = std::max(pausada ? j.pausa_ate : agora,
                           cheia ? j.chamadas.front() + MINUTO : agora);
        }
        const std::chrono::duration<double> falta = ate - Relogio::now();
        if (common::pausa_ou_parada(std::max(falta.count(), 0.001))) {
            throw std::runtime_error("parada pedida antes do envio; nada enviado");
        }
    }
}

void adiar(const Cota& c, double segundos) {
    if (c.chave.empty()) return;
    std::lock_guard lock(mtx);
    Janela& j = janelas()[c.chave];
    const auto fim = Relogio::now() + std::chrono::duration_cast<Relogio::duration>(
                                          std::chrono::duration<double>(segundos));
    j.pausa_ate = std::max(j.pausa_ate, fim);
}

void retomar(const Cota& c) {
    if (c.chave.empty()) return;
    std::lock_guard lock(mtx);
    Janela& j = janelas()[c.chave];
    j.pausa_ate = std::min(j.pausa_ate, Relogio::now());
}

void esquecer_cotas() {
    std::lock_guard lock(mtx);
    janelas().clear();
}

}  // namespace tervane::billing
