#include "common/calendario.h"

#include <algorithm>

namespace tervane::common {
namespace {

struct Fixo {
    int mes, dia;
    std::string_view nome;
    int desde;  // the first year it is a holiday
};
constexpr Fixo FIXOS[] = {
    {1, 1, "Confraternizacao Universal", 0},
    {4, 21, "Tiradentes", 0},
    {5, 1, "Dia do Trabalho", 0},
    {9, 7, "Independencia do Brasil", 0},
    {10, 12, "Nossa Senhora Aparecida", 0},
    {11, 2, "Finados", 0},
    {11, 15, "Proclamacao da Republica", 0},
    {11, 20, "Dia Nacional de Zumbi e da Consciencia Negra", 2024},
    {12, 25, "Natal", 0},
};

struct Movel {
    int dias;  // from Easter Sunday
    std::string_view nome;
};
constexpr Movel MOVEIS[] = {
    {-48, "Carnaval"},
    {-47, "Carnaval"},
    {-2, "Sexta-feira Santa"},
    {60, "Corpus Christi"},
};

}  // namespace

Date pascoa(int ano) {
    const int a = ano % 19, b = ano / 100, c = ano % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int n = h + l - 7 * m + 114;
    return {ano, n / 31, n % 31 + 1};
}

std::vector<Feriado> feriados_nacionais(int ano) {
    std::vector<Feriado> out;
    for (const auto& f : FIXOS) {
        if (ano >= f.desde) out.push_back({{ano, f.mes, f.dia}, f.nome});
    }
    const Date p = pascoa(ano);
    for (const auto& m : MOVEIS) out.push_back({add_days(p, m.dias), m.nome});
    std::sort(out.begin(), out.end(),
              [](const Feriado& x, const Feriado& y) { return x.dia < y.dia; });
    return out;
}

std::optional<std::string_view> feriado(const Date& d, const Feriados& extras) {
    for (const auto& f : FIXOS) {
        if (d.month == f.mes && d.day == f.dia && d.year >= f.desde) return f.nome;
    }
    // Carnival is in February at the earliest and Corpus Christi in June at the latest.
    if (d.month >= 2 && d.month <= 6) {
        const int de_pascoa = days_between(pascoa(d.year), d);
        for (const auto& m : MOVEIS) {
            if (de_pascoa == m.dias) return m.nome;
        }
    }
    if (std::find(extras.begin(), extras.end(), d) != extras.end()) return FERIADO_LOCAL;
    return std::nullopt;
}

bool dia_util(const Date& d, const Feriados& extras) {
    return weekday(d) < 5 && !feriado(d, extras);
}

Date vencimento_efetivo(const Date& venc, const Feriados& extras) {
    Date d = venc;
    while (!dia_util(d, extras)) d = add_days(d, 1);
    return d;
}

}  // namespace tervane::common
