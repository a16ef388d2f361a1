#pragma once
// Where the reminder candidates come from: the ERP's issued boletos at C6 and Inter.
#include <map>
#include <string>
#include <vector>

#include "erp/db.h"
#include "reminders/config.h"
#include "reminders/regras.h"

namespace tervane::reminders {

using Fonte = std::vector<Candidato> (*)(const Cliente&);

// Opens the client's ERP, lists the candidates, closes; `tenant` and `id` set on each.
std::vector<Candidato> fonte_arvedo(const Cliente& cli);
// Not available yet: always throws.
std::vector<Candidato> fonte_erpvelmora(const Cliente& cli);

extern const std::map<std::string, Fonte, std::less<>> FONTES;

// By the client's lembretes.fonte, case folded; unknown and absent keys give the ERP query.
Fonte _fonte(const Cliente& cli);

extern const char* const SQL_CANDIDATOS;

// The issued boletos of C6 and Inter accounts with a PIX code or a digitable line, by due
// date and id, one record per boleto.
std::vector<Candidato> candidatos(erp::Connection& cur);

}  // namespace tervane::reminders
