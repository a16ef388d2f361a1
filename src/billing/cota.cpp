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

using Monotono = std::chrono::steady_clock;
constexpr auto MINUTO = std::chrono::seconds(60);

struct Endpoint {
    const char* banco;
    const char* metodo;
    const char* caminho;
    bool abaixo;         // paths below `caminho` ("/x/" + an id), else `caminho` itself
    long long fixo;      // calls per minute, when no setting gives them
    const char* ajuste;  // the setting that gives them
};

// Inter publishes its production limits (token 5, issue and list 120 per minute: the factory
// value of INTER_POR_MINUTO); C6 publishes none (C6_POR_MINUTO).
constexpr Endpoint ENDPOINTS[] = {
    {BANCO_INTER, "POST", "/oauth/v2/token", false, 5, nullptr},
    {BANCO_INTER, "GET", "/cobranca/v3/cobrancas", false, 0, "INTER_POR_MINUTO"},
    {BANCO_INTER, "POST", "/cobranca/v3/cobrancas", false, 0, "INTER_POR_MINUTO"},
    {BANCO_INTER, "GET", "/cobranca/v3/cobrancas/", true, 0, "INTER_POR_MINUTO"},
    {BANCO_C6, "POST", "/v1/auth/", false, 0, "C6_POR_MINUTO"},
    {BANCO_C6, "GET", "/v2/bank_slips", false, 0, "C6_POR_MINUTO"},
    {BANCO_C6, "POST", "/v2/bank_slips", false, 0, "C6_POR_MINUTO"},
    {BANCO_C6, "GET", "/v2/bank_slips/", true, 0, "C6_POR_MINUTO"},
};

// The times of the last calls, at most the budget's count: a new call goes a minute after
// the oldest of them, or at once while fewer were made.
struct Janela {
    std::deque<Monotono::time_point> chamadas;
    Monotono::time_point pausa_ate;
};

std::mutex mtx_cotas;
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
        const long long n = e.ajuste ? config::ajuste_inteiro(e.ajuste) : e.fixo;
        return {cfg.host + '\n' + cfg.cid + '\n' + std::to_string(i), n};
    }
    return {"", 0};
}

void aguardar_vez(const Cota& c, Pausa pausa) {
    if (c.chave.empty()) return;
    Monotono::time_point vez;
    {
        // The turn is taken here, so calls waiting side by side never take the same one.
        std::lock_guard lock(mtx_cotas);
        Janela& j = janelas()[c.chave];
        const auto agora = Monotono::now();
        vez = pausa == Pausa::respeitar ? std::max(agora, j.pausa_ate) : agora;
        const auto n = static_cast<size_t>(c.por_minuto);
        if (j.chamadas.size() >= n) vez = std::max(vez, j.chamadas.front() + MINUTO);
        j.chamadas.push_back(vez);
        while (j.chamadas.size() > n) j.chamadas.pop_front();
    }
    const std::chrono::duration<double> falta = vez - Monotono::now();
    if (falta.count() > 0 && common::pausa_ou_parada(falta.count())) {
        throw std::runtime_error("parada pedida antes do envio; nada enviado");
    }
}

void adiar(const Cota& c, double segundos) {
    if (c.chave.empty()) return;
    std::lock_guard lock(mtx_cotas);
    Janela& j = janelas()[c.chave];
    const auto fim = Monotono::now() + std::chrono::duration_cast<Monotono::duration>(
                                           std::chrono::duration<double>(segundos));
    j.pausa_ate = std::max(j.pausa_ate, fim);
}

void retomar(const Cota& c) {
    if (c.chave.empty()) return;
    std::lock_guard lock(mtx_cotas);
    Janela& j = janelas()[c.chave];
    j.pausa_ate = std::min(j.pausa_ate, Monotono::now());
}

void esquecer_cotas() {
    std::lock_guard lock(mtx_cotas);
    janelas().clear();
}

}  // namespace tervane::billing
