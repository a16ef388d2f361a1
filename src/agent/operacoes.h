#pragma once
// What the agent shell calls in the other subsystems. The program fills the table with the
// real operations, tests with their own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agent/config/clientes.h"
#include "common/clock.h"
#include "common/decimal.h"
#include "notify/candidato.h"
#include "notify/email_env.h"

namespace tervane::agent {

using config::Cliente;

// An incomplete email.env. processar raises it; a one-shot run lets it end the whole run
// instead of reporting it as one client's failure.
using ErroConfigFatal = notify::smtp::ErroConfigEmail;

// Boleto 0 of company 1, due today.
notify::Candidato smoke_candidato();

// How one client's reminder run ended.
struct Desfecho {
    // False when it stopped before its end (another run held the base, sends on hold): the
    // daily gate tries the client again at its next pass.
    bool concluido = true;
    std::string texto;  // its summary, or why it stopped; empty for a dry run
};

struct Operacoes {
    std::function<std::vector<Cliente>()> carregar_clientes;
    std::function<void(const Cliente& cli, bool dry)> cmd_emitir;
    std::function<void(const Cliente& cli, bool dry, int dias, int dias_max)> cmd_conciliar;
    std::function<Desfecho(const Cliente& cli, bool dry, bool force, bool todos, bool notif_force)>
        processar;
    std::function<void(const notify::Candidato& c, const std::filesystem::path& path)> gera_pdf;
    std::function<void()> _refresh_icon;  // left empty when the process has no tray icon
    // A cycle begins; the certificate warnings it gave. Either may be left empty.
    std::function<void()> novo_ciclo_certificados;
    std::function<std::vector<std::string>()> avisos_certificado;
    // After a real cycle: the owner's alerts and daily summary (`intervalo`: the loop's pause).
    // The summary of each client as it would be sent now (--resumo-dry, the panel's test).
    // Either may be left empty.
    std::function<void(const std::vector<Cliente>& clientes, int intervalo)> depois_do_ciclo;
    std::function<std::string(const std::vector<Cliente>& clientes)> resumos_agora;
};

}  // namespace tervane::agent
