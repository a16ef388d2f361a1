// tervane-core: the issue and reconciliation cycles from a command line, once or endlessly.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "agent/config/ajustes.h"
#include "agent/config/clientes.h"
#include "agent/config/paths.h"
#include "avisos/avisos.h"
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
constexpr std::string_view COM_VALOR[] = {"--cliente", "--dias", "--intervalo"};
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
    // Digits only: stoi would also take " 7" or "+7".
    int n = -1;
    const auto [fim, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (v->empty() || (*v)[0] < '0' || (*v)[0] > '9' || ec != std::errc() ||
        fim != v->data() + v->size()) {
        throw std::runtime_error(
            fmt::format("{} precisa de um numero inteiro nao negativo, veio '{}'", flag, *v));
    }
    return n;
}

// The first argument that is neither a flag of USO nor the value of one; the command itself
// (the first argument) is judged apart.
std::optional<std::string> desconhecido(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (std::find(std::begin(COM_VALOR), std::end(COM_VALOR), a) != std::end(COM_VALOR)) {
            ++i;
        } else if (i > 0 && a != "--dry-run") {
            return a;
        }
    }
    return std::nullopt;
}

void erro(const std::string& texto) {
    std::fputs((texto + "\n").c_str(), stderr);
}

// A write-back failure is named as such: it asks for a person.
std::string rotulo(const std::exception& e) {
    if (dynamic_cast<const billing::WriteBackError*>(&e)) {
        return std::string("WriteBackError: ") + e.what();
    }
    return e.what();
}

int principal(const std::vector<std::string>& args) {
    const auto data = config::data_dir();
    config::carregar_ajustes(data);
    const config::AgentCfg agent = config::_load_agent_cfg(data / "agent.json");
    erp::set_fbclient(config::fbclient_do_processo(agent));

    const std::string comando = args.empty() ? "ciclo" : args[0];
    billing::Passe passe;
    passe.dry = std::find(args.begin(), args.end(), "--dry-run") != args.end();
    passe.dias = inteiro(args, "--dias", DIAS);
    passe.dias_max = config::dias_max_de(agent);
    const int intervalo = inteiro(args, "--intervalo", INTERVALO);
    const auto nome = valor(args, "--cliente");

    // One client's value sealed on another machine fails that client alone.
    auto clientes = config::carregar_clientes(config::Ilegivel::fica_lacrado);
    if (nome) {
        std::erase_if(clientes, [&](const config::Cliente& c) {
            return !c.is_object() || !c.contains("nome") || c["nome"] != *nome;
        });
    }
    if (clientes.empty()) {
        // Started bare (a double click, a first try): how to use it and where clients go.
        erro(args.empty() ? fmt::format("uso: tervane-core [comando] [opcoes]\n{}\n(sem "
                                        "argumentos: ciclo)\n{}",
                                        USO, config::sem_clientes())
                          : "nenhum cliente (ver clientes.json)");
        return 1;
    }
    const auto* cmd = std::find_if(std::begin(COMANDOS), std::end(COMANDOS),
                                   [&](const Comando& c) { return comando == c.nome; });
    if (cmd == std::end(COMANDOS)) {
        erro(USO);
        return 1;
    }
    // A mistyped flag ("--dryrun") must not leave a real run behind.
    if (const auto a = desconhecido(args)) {
        erro(fmt::format("argumento desconhecido: '{}'\n{}", *a, USO));
        return 1;
    }
    passe.emitir = cmd->emitir;
    passe.conciliar = cmd->conciliar;
    // What the real runs do counts in the owner's day.
    if (!passe.dry || cmd->sem_fim) avisos::guardar_fatos(data);
    if (!cmd->sem_fim) {
        // Each failed client says so; the exit status says that one did.
        return billing::rodar(clientes, passe, [](const std::exception& e) { erro(rotulo(e)); })
                   ? 0
                   : 1;
    }
    passe.dry = false;
    for (;;) {
        billing::rodar(clientes, passe, [](const std::exception& e) {
            common::say(std::string("[erro] ") + e.what());
        });
        avisos::depois_do_ciclo(clientes, data, intervalo);
        common::sleep_seconds(intervalo);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return principal(platform::argumentos(argc, argv));
    } catch (const std::exception& e) {
        erro(e.what());
    }
    return 1;
}
