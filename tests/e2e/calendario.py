"""The banks' calendar computed apart from the program's, for tests that take their days from
the real clock: Easter by Oudin's algorithm (the program uses the anonymous Gregorian one)."""
from datetime import date, timedelta

FIXOS = [(1, 1), (4, 21), (5, 1), (9, 7), (10, 12), (11, 2), (11, 15), (12, 25)]


def pascoa(ano):
    g, c = ano % 19, ano // 100
    h = (c - c // 4 - (8 * c + 13) // 25 + 19 * g + 15) % 30
    i = h - (h // 28) * (1 - (29 // (h + 1)) * ((21 - g) // 11))
    j = (ano + ano // 4 + i + 2 - c + c // 4) % 7
    lua = i - j
    mes = 3 + (lua + 40) // 44
    return date(ano, mes, lua + 28 - 31 * (mes // 4))


def feriados(ano):
    p = pascoa(ano)
    dias = {date(ano, m, d) for m, d in FIXOS}
    if ano >= 2024:
        dias.add(date(ano, 11, 20))
    return dias | {p + timedelta(days=n) for n in (-48, -47, -2, 60)}


def dia_util(d):
    return d.weekday() < 5 and d not in feriados(d.year)


def ultimo_dia_util(d):
    while not dia_util(d):
        d -= timedelta(days=1)
    return d
