// tervane-core: the issue and reconciliation cycles from a command line, once or endlessly.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/config/ajustes.h"
#include "agent/config/clientes.h"
#include "agent/config/paths.h"
#include "billing/core.h"
#include "billing/emitir.h"
#include "common/clock.h"
#include "common/output.h"
#include "erp/db.h"
#include "platform/argumentos.h"

namespace {

using namespace tervane;

constexpr const char* USO =
    "comando: emitir | conciliar | ciclo | loop  [--cliente n] [--dry-run] [--dias N] "
    "[--intervalo S]";
constexpr int DIAS = 7;
constexpr int INTERVALO = 300;

struct Comando {
    const char* nome;
    bool emitir, conciliar, sem_fim;
};

constexpr Comando COMANDOS[] = {
    {"emitir", true, false, false},
    {"conciliar", false, true, false},
    {"ciclo", true, true, false},
    {"loop", true, true, true},  // never dry
};

// The argument after the flag's first occurrence.
std::optional<std::string> valor(const std::vector<std::string>& args, const std::string& flag) {
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) return std::nullopt;
    if (it + 1 == args.end()) throw std::runtime_error(fmt::format("{} sem valor", flag));
    return *(it + 1);
}

int inteiro(const std::vector<std::string>& args, const std::string& flag, int padrao) {
    const auto v = valor(args, flag);
    if (!v) return padrao;
    size_t usados = 0;
    int n = -1;
    try {
        n = std::stoi(*v, &usados);
    } catch (const std::exception&) {
        usados = 0;
    }
    if (usados == 0 || usados != v->size() || n < 0) {
        throw std::runtime_error(
            fmt::format("{} precisa de um numero inteiro nao negativo, veio '{}'", flag, *v));
    }
    return n;
}

void erro(const std::string& texto) {
    std::fputs((texto + "\n").c_str(), stderr);
}

int principal(const std::vector<std::string>& args) {
    const auto data = config::data_dir();
    config::carregar_ajustes(data);
    erp::set_fbclient(config::fbclient_do_processo(config::_load_agent_cfg(data / "agent.json")));

    const std::string comando = args.empty() ? "ciclo" : args[0];
    billing::Passe passe;
    passe.dry = std::find(args.begin(), args.end(), "--dry-run") != args.end();
    passe.dias = inteiro(args, "--dias", DIAS);
    const int intervalo = inteiro(args, "--intervalo", INTERVALO);
    const auto nome = valor(args, "--cliente");

    auto clientes = config::carregar_clientes();
    if (nome) {
        std::erase_if(clientes, [&](const config::Cliente& c) {
            return !c.is_object() || !c.contains("nome") || c["nome"] != *nome;
        });
    }
    if (clientes.empty()) {
        erro("nenhum cliente (ver clientes.json)");
        return 1;
    }
    const auto* cmd = std::find_if(std::begin(COMANDOS), std::end(COMANDOS),
                                   [&](const Comando& c) { return comando == c.nome; });
    if (cmd == std::end(COMANDOS)) {
        erro(USO);
        return 1;
    }
    passe.emitir = cmd->emitir;
    passe.conciliar = cmd->conciliar;
    if (!cmd->sem_fim) {
        billing::rodar(clientes, passe);
        return 0;
    }
    passe.dry = false;
    for (;;) {
        try {
            billing::rodar(clientes, passe);
        } catch (const std::exception& e) {
            common::say(std::string("[erro] ") + e.what());
        }
        common::sleep_seconds(intervalo);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return principal(platform::argumentos(argc, argv));
    } catch (const billing::WriteBackError& e) {
        erro(std::string("WriteBackError: ") + e.what());
    } catch (const std::exception& e) {
        erro(e.what());
    }
    return 1;
}
