"""Boleto digitable lines and bar codes as the banks make them (the interbank standard):
what the sandbox banks answer, and what the tests check the agent's reading against."""
from datetime import date

FATOR_BASE = date(1997, 10, 7)  # factor 1000 is 1000 days after it; 9999 rolls over to 1000


def dv10(digitos):
    """Check digit of a field: weights 2, 1, 2, ... from the right, products' digits summed."""
    soma = 0
    for i, ch in enumerate(reversed(digitos)):
        p = int(ch) * (2 - i % 2)
        soma += p // 10 + p % 10
    return str((10 - soma % 10) % 10)


def dv11(digitos):
    """General check digit of the 43 other digits of a bar code: weights 2 to 9 from the
    right; 0, 10 and 11 give 1."""
    soma = sum(int(ch) * (2 + i % 8) for i, ch in enumerate(reversed(digitos)))
    dv = 11 - soma % 11
    return "1" if dv >= 10 else str(dv)


def fator(venc):
    """Due-date factor of a date (1000 from 22/02/2025 on, after 9999 ran out)."""
    return ((venc - FATOR_BASE).days - 1000) % 9000 + 1000


def barras(banco, centavos, livre, venc=None):
    """44 digits: bank (3), currency 9, general check digit, due factor (0000 without a due
    date), amount in cents (10), free field (25)."""
    assert len(banco) == 3 and len(livre) == 25
    inicio, fim = f"{banco}9", f"{fator(venc) if venc else 0:04d}{centavos:010d}{livre}"
    return inicio + dv11(inicio + fim) + fim


def linha(codigo):
    """The 47-digit line of a 44-digit bar code."""
    c1 = codigo[0:4] + codigo[19:24]
    c2 = codigo[24:34]
    c3 = codigo[34:44]
    return c1 + dv10(c1) + c2 + dv10(c2) + c3 + dv10(c3) + codigo[4] + codigo[5:19]


def agrupada(digitos, sep=" "):
    """AAAAA.AAAAA BBBBB.BBBBBB CCCCC.CCCCCC D EEEEEEEEEEEEEE (`sep` between the groups)."""
    d = digitos
    return sep.join([f"{d[0:5]}.{d[5:10]}", f"{d[10:15]}.{d[15:21]}", f"{d[21:26]}.{d[26:32]}",
                     d[32], d[33:]])


def barras_da_linha(texto):
    """The bar code of a line as typed (points and blanks allowed), or None when it is not 47
    digits or a check digit does not match."""
    if texto is None or set(texto) - set("0123456789. \t\r\n"):
        return None
    d = "".join(ch for ch in texto if ch.isdigit())
    if len(d) != 47:
        return None
    campos = [d[0:10], d[10:21], d[21:32]]
    if any(dv10(c[:-1]) != c[-1] for c in campos):
        return None
    codigo = d[0:4] + d[32] + d[33:47] + d[4:9] + d[10:20] + d[21:31]
    return codigo if dv11(codigo[:4] + codigo[5:]) == codigo[4] else None
