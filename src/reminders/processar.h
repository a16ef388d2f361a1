#pragma once
// The reminder run of one client: plan, business hours, caps, sends, pauses, summary.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reminders/config.h"

namespace tervane::reminders {

struct Opcoes {
    bool dry = false;                        // plan and print only
    std::optional<std::string> teste_email;  // only e-mail, all to this address, nothing recorded
    bool force = false;                      // ignore business hours
    std::optional<int> limite;               // the first N plan entries; none or 0: all
    bool todos = false;                      // the backlog before the start mark, no lateness bound
    bool notif_force = false;                // the desktop message even when nothing was sent
    bool motivos = false;                    // print why each candidate goes or not, per channel
};

struct Resultado {
    std::string resumo;
    int enviados = 0, segundos = 0, restantes = 0, email = 0, whatsapp = 0, backlog = 0;
};

// Runs once for the client. None when it stops early (inactive, hold, another run on the
// base, outside business hours) or is dry. Settings, source and early email.env failures go
// to the caller; one message's failure is printed and the run goes on.
std::optional<Resultado> processar(const Cliente& cli, const Opcoes& o = {});

// "Agente de Cobranca - Lembretes" on the desktop, best effort; the text is cut to 250.
void _msg_popup(std::string_view texto);

// tervane-lembretes: processar for each client (or the one of --cliente); the exit status.
int main_lembretes(const std::vector<std::string>& args);

}  // namespace tervane::reminders
