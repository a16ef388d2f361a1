#pragma once
// What the owner reads: the day's summary, an alert and the notice that it is over, each as
// plain text (also the WhatsApp text) and a simple HTML page, in Portuguese with Brazilian
// amounts and dates.
#include <optional>
#include <string>
#include <vector>

#include "agent/config/clientes.h"
#include "avisos/dia.h"

namespace tervane::avisos {

inline constexpr int MAIORES_VENCIDOS = 5;

struct Vencido {
    std::string documento, sacado;
    common::Date venc;
    Decimal valor = 0;
};

// Issued boletos past their due date and still open in the ERP.
struct Vencidos {
    int n = 0;
    Decimal total = 0;
    std::vector<Vencido> maiores;     // by amount, the largest first
    std::optional<std::string> erro;  // the ERP could not say
};
Vencidos vencidos_em_aberto(const config::Cliente& cli, const common::Date& hoje);

struct Aviso {
    std::string assunto, texto, html;
};

struct Resumo {
    DoDia dia;
    Vencidos vencidos;
};
// Nothing registered, settled, reminded, waiting, failed, warned or overdue.
bool vazio(const Resumo& r);

// A day with nothing to tell is one line: "<client>: nada hoje (dd/mm/aaaa)."
Aviso aviso_resumo(const std::string& cliente, const common::Date& dia, const Resumo& r);
Aviso aviso_alerta(const std::string& cliente, const Problema& p);
Aviso aviso_normal(const std::string& cliente, const Problema& p, const common::DateTime& agora);

}  // namespace tervane::avisos
