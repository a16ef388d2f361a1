#include "billing/sessao.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

namespace tervane::billing {
namespace {

using Relogio = std::chrono::steady_clock;

struct Sessao {
    std::string token;
    Relogio::time_point fim;
    Token (*pedir)(const ContaCfg&) = nullptr;
    std::vector<std::string> anteriores;  // replaced after a 401; mapped to the current one
    bool renovado = false;
};

std::mutex mtx;
std::map<std::string, Sessao>& sessoes() {
    static std::map<std::string, Sessao> s;
    return s;
}

// One account at one bank environment with one set of credentials.
std::string chave(const ContaCfg& c) {
    return c.banco + '\n' + c.host + '\n' + c.conta + '\n' + c.cid + '\n' + c.csec + '\n' + c.cert +
           '\n' + c.key + '\n' + c.scope;
}

// The held token becomes one of the replaced ones; a service renewing tokens for months
// would otherwise keep every one it ever had.
void substituir(Sessao& s, const Token& t) {
    if (!s.token.empty()) s.anteriores.push_back(s.token);
    if (s.anteriores.size() > TOKENS_ANTERIORES) {
        s.anteriores.erase(s.anteriores.begin(),
                           s.anteriores.end() - static_cast<long>(TOKENS_ANTERIORES));
    }
    s.token = t.valor;
}

Relogio::time_point fim_de(const Token& t) {
    const double s = t.segundos > 0 ? t.segundos : VALIDADE_PADRAO;
    return Relogio::now() + std::chrono::milliseconds(
                                static_cast<long long>(std::max(0.0, s - MARGEM_TOKEN) * 1000));
}

}  // namespace

std::string token_da_conta(const ContaCfg& cfg, const BankAdapter& ad) {
    const std::string k = chave(cfg);
    {
        std::lock_guard lock(mtx);
        const auto it = sessoes().find(k);
        if (it != sessoes().end() && Relogio::now() < it->second.fim) return it->second.token;
    }
    const Token t = ad.token(cfg);  // no lock held over the network
    std::lock_guard lock(mtx);
    Sessao& s = sessoes()[k];
    substituir(s, t);
    s.fim = fim_de(t);
    s.pedir = ad.token;
    s.renovado = false;
    return s.token;
}

std::string token_atual(const ContaCfg& cfg, const std::string& token) {
    std::lock_guard lock(mtx);
    const auto it = sessoes().find(chave(cfg));
    if (it == sessoes().end()) return token;
    for (const auto& a : it->second.anteriores) {
        if (a == token) return it->second.token;
    }
    return token;
}

std::optional<std::string> renovar_token(const ContaCfg& cfg, const std::string& token) {
    Token (*pedir)(const ContaCfg&) = nullptr;
    {
        std::lock_guard lock(mtx);
        const auto it = sessoes().find(chave(cfg));
        if (it == sessoes().end()) return std::nullopt;
        const Sessao& s = it->second;
        if (s.token != token) {
            // A request in flight beside this one renewed it already: the new one, once.
            const bool antigo =
                std::find(s.anteriores.begin(), s.anteriores.end(), token) != s.anteriores.end();
            if (antigo) return s.token;
            return std::nullopt;
        }
        if (s.renovado) return std::nullopt;
        pedir = s.pedir;
    }
    const Token t = pedir(cfg);
    std::lock_guard lock(mtx);
    Sessao& s = sessoes()[chave(cfg)];
    substituir(s, t);
    s.fim = fim_de(t);
    s.renovado = true;  // once: a bank refusing every token is not asked forever
    return s.token;
}

std::vector<std::string> tokens_da_conta(const ContaCfg& cfg) {
    std::lock_guard lock(mtx);
    const auto it = sessoes().find(chave(cfg));
    if (it == sessoes().end()) return {};
    std::vector<std::string> out = it->second.anteriores;
    out.push_back(it->second.token);
    return out;
}

void esquecer_tokens() {
    std::lock_guard lock(mtx);
    sessoes().clear();
}

}  // namespace tervane::billing
