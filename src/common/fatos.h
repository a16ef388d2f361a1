#pragma once
// What the cycles did and what failed, as facts for whoever keeps the day's count (the owner's
// daily summary and alerts). The program puts a keeper in place; without one a fact goes
// nowhere. Dry runs report none.
#include <functional>
#include <optional>
#include <string>

#include "common/decimal.h"

namespace tervane::common {

enum class Fato {
    emitido,      // a boleto registered at its bank and written back
    baixado,      // a payment settled in the ERP
    lembrete,     // a reminder the channel took
    nao_emitido,  // a boleto that failed to register this time
    aviso,        // a warning of the day (a certificate close to expiry)
    falhou,       // a problem seen: an account, the ERP, the reminder run, a channel
    normal,       // the same work went through: its problem is over
};

struct Ocorrencia {
    Fato fato = Fato::falhou;
    std::string cliente;  // the client's `nome`
    // What it is about, unique within the client and the kind of fact: "1/1520" for a
    // boleto, "certificado 1/C6-01" for a problem.
    std::string chave;
    std::string rotulo;  // how the owner reads what it is about: "conta C6-01 (C6, empresa 1)"
    std::string texto;   // the short reason or warning
    std::string fazer;   // for a problem: what to do about it
    Decimal valor = 0, multa = 0, juros = 0;
};

// A problem seen, `falha` its reason, or over (none).
Ocorrencia problema(std::string cliente, std::string chave, std::string rotulo,
                    const std::optional<std::string>& falha, std::string fazer);

void ocorreu(const Ocorrencia& o);
// Every thread's facts go to `guarda` from now on; an empty one drops them again. A keeper that
// throws loses that fact only.
void set_guarda_fatos(std::function<void(const Ocorrencia&)> guarda);

}  // namespace tervane::common
