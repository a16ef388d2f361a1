#pragma once
// Where the reminder candidates come from: the ERP's issued boletos at C6 and Inter.
#include <deque>
#include <map>
#include <string>

#include "erp/db.h"
#include "reminders/candidato_plano.h"
#include "reminders/config.h"

namespace tervane::reminders {

// Grows without moving its records or holding them twice: a run may list a hundred
// thousand, and the plan points into the list.
using Candidatos = std::deque<CandidatoPlano>;

using Fonte = Candidatos (*)(const Cliente&);

// Opens the client's ERP, lists the candidates, closes.
Candidatos fonte_arvedo(const Cliente& cli);
// Not available yet: always throws.
Candidatos fonte_erpvelmora(const Cliente& cli);

extern const std::map<std::string, Fonte, std::less<>> FONTES;

// By the client's lembretes.fonte, case folded; unknown and absent keys give the ERP query.
Fonte _fonte(const Cliente& cli);

extern const char* const SQL_CANDIDATOS;

// The issued boletos of C6 and Inter accounts with a PIX code or a digitable line, by due
// date and id, one record per boleto.
Candidatos candidatos(erp::Connection& cur);

}  // namespace tervane::reminders
