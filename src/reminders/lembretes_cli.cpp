#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "agent/config/clientes.h"
#include "notify/notificador.h"
#include "reminders/processar.h"

namespace tervane::reminders {
namespace {

constexpr const char* USO =
    "uso: tervane-lembretes [--dry] [--force] [--teste-email ENDERECO] [--cliente NOME] "
    "[--limit N] [--todos] [--motivos]\n"
    "  --dry          mostra o plano; nada e enviado nem registrado\n"
    "  --force        envia fora do horario comercial (seg-sex 9h-18h)\n"
    "  --teste-email  so e-mail, tudo para ENDERECO, nada registrado\n"
    "  --cliente      so o cliente com este nome em clientes.json\n"
    "  --limit        so os N primeiros do plano\n"
    "  --todos        inclui o backlog anterior ao marco de inicio\n"
    "  --motivos      lista cada boleto e canal: o estagio que vai hoje ou por que nao vai";

struct Uso : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Linha {
    Opcoes o;
    std::optional<std::string> cliente;
};

Linha ler(const std::vector<std::string>& args) {
    Linha l;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto valor = [&]() -> const std::string& {
            if (i + 1 == args.size()) throw Uso(fmt::format("{} sem valor", a));
            return args[++i];
        };
        if (a == "--dry") {
            l.o.dry = true;
        } else if (a == "--force") {
            l.o.force = true;
        } else if (a == "--todos") {
            l.o.todos = true;
        } else if (a == "--motivos") {
            l.o.motivos = true;
        } else if (a == "--teste-email") {
            l.o.teste_email = valor();
        } else if (a == "--cliente") {
            l.cliente = valor();
        } else if (a == "--limit") {
            const std::string& v = valor();
            size_t usados = 0;
            try {
                l.o.limite = std::stoi(v, &usados);
            } catch (const std::exception&) {
                usados = 0;
            }
            if (usados == 0 || usados != v.size() || *l.o.limite < 0) {
                throw Uso(fmt::format("--limit precisa de um numero inteiro, veio '{}'", v));
            }
        } else {
            throw Uso(a == "--help" || a == "-h" ? ""
                                                 : fmt::format("argumento desconhecido: {}", a));
        }
    }
    return l;
}

}  // namespace

int main_lembretes(const std::vector<std::string>& args) {
    Linha l;
    try {
        l = ler(args);
    } catch (const Uso& e) {
        const std::string msg = e.what();
        std::fputs((msg.empty() ? std::string(USO) : msg + "\n" + USO).append("\n").c_str(),
                   msg.empty() ? stdout : stderr);
        return msg.empty() ? 0 : 2;
    }
    notify::notificador::preparar();
    auto clientes = config::carregar_clientes();
    if (clientes.empty()) {
        std::fputs((config::sem_clientes() + "\n" + USO + "\n").c_str(), stderr);
        return 2;
    }
    if (l.cliente) {
        std::erase_if(clientes, [&](const Cliente& c) {
            return !c.is_object() || !c.contains("nome") || c["nome"] != *l.cliente;
        });
        if (clientes.empty()) {
            throw std::runtime_error(
                fmt::format("nenhum cliente com nome '{}' em clientes.json", *l.cliente));
        }
    }
    for (const auto& cli : clientes) processar(cli, l.o);
    return 0;
}

}  // namespace tervane::reminders
