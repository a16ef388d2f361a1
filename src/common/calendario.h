#pragma once
// The banking calendar: the national bank holidays of any year, computed here, and a client's
// own local ones. A boleto due on a day the banks are closed can be paid without charges on
// the next business day.
#include <optional>
#include <string_view>
#include <vector>

#include "common/clock.h"

namespace tervane::common {

// A client's local bank holidays, besides the national ones.
using Feriados = std::vector<Date>;

// How the lines name a day of the client's own list.
inline constexpr std::string_view FERIADO_LOCAL = "feriado local";

// Easter Sunday of a Gregorian year (the anonymous Gregorian algorithm).
Date pascoa(int ano);

struct Feriado {
    Date dia;
    std::string_view nome;
};
// The national bank holidays of a year, in date order.
std::vector<Feriado> feriados_nacionais(int ano);

// The name of the bank holiday on `d`: a national one, else FERIADO_LOCAL when `d` is one of
// `extras`; none on any other day, weekends included.
std::optional<std::string_view> feriado(const Date& d, const Feriados& extras = {});

// The banks open: Monday to Friday and no bank holiday.
bool dia_util(const Date& d, const Feriados& extras = {});

// `venc` when it is a business day, else the next one: the last day a boleto due on `venc` can
// be paid without charges.
Date vencimento_efetivo(const Date& venc, const Feriados& extras = {});

}  // namespace tervane::common
