"""The boleto charge sheet as a payer's PDF reader shows it: text, layout, QR code."""
import json
import re
import subprocess
import sys
import zlib
from datetime import date
from pathlib import Path

import pytest

from conftest import program
from leitor import codes_read, text_of

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "sandbox"))
import boleto_linha  # noqa: E402  the banks' rules, written apart from the agent's

PT = 25.4 / 72  # millimetres per point
PIX = ("00020101021226900014br.gov.bcb.pix2568qrcode.example.com/pix/v2/cobv/"
       "9d36b84f-c70b-478f-b95c-12729b90ca255204000053039865406123.455802BR5913LOJA DA ANA"
       "6009SAO PAULO62070503***6304ABCD")
CONTATO = "Duvidas, pode chamar no numero 11999990000 - Ana (Loja da Ana)"
# C6's published example as its API writes it, three blanks between the groups.
C6 = "33690.00009   03048.720001   92241.282133   5   96900000012345"
COMPLETO = {"emp": 1, "bid": 523, "doc": "NF-1234/1", "nome": "  São João Comércio ł  ",
            "doc_cli": "12345678000195", "valor": "1234.5", "venc": "2025-03-07",
            "pix": "  " + PIX + "\n", "linha": C6}
# Inter's bare 47 digits, made here by the banks' rules: R$ 1.234,50 due 07/03/2025, and one
# due after the due factor ran out at 9999 and started again at 1000.
INTER = boleto_linha.linha(boleto_linha.barras("077", 123450, "0001112000000123450000000",
                                               date(2025, 3, 7)))
INTER_2026 = boleto_linha.linha(boleto_linha.barras("077", 9, "0001112000000000090000000",
                                                    date(2026, 1, 5)))


def make_sheet(tmp_path, candidato, loja=None, name="ficha.pdf"):
    """Runs gera_pdf on the record; returns the PDF path."""
    (tmp_path / "c.json").write_text(json.dumps(candidato), encoding="utf-8")
    dados = tmp_path / "dados"
    dados.mkdir(exist_ok=True)
    (dados / "ajustes.json").write_text(json.dumps({"CONTATO": CONTATO}), encoding="utf-8")
    out = tmp_path / name
    args = [program("ficha_pdf"), str(tmp_path / "c.json"), str(out), "--dados", str(dados)]
    if loja is not None:
        args += ["--loja", loja]
    subprocess.run(args, check=True, timeout=30)
    assert_boleto_codes(out, candidato, tmp_path)
    return out


def assert_boleto_codes(pdf, candidato, tmp_path):
    """Every sheet, read as a scanner would: a valid line's bar code as its 44 digits at 150
    and 300 dpi and the line in the text; no bar code at all for a broken line."""
    bar = boleto_linha.barras_da_linha(candidato.get("linha"))
    for dpi in (150, 300):
        i25 = codes_read(pdf, tmp_path, dpi, "i25")
        assert i25 == ([f"I2/5:{bar}"] if bar else []), (dpi, candidato.get("linha"))
    if bar:
        # (a line kept grouped otherwise is shown as kept, when there is no PIX)
        assert boleto_linha.agrupada(boleto_linha.linha(bar)) in " ".join(text_of(pdf).split())


def lines_of(pdf):
    """Lines of words as pdftotext -bbox places them, in mm:
    (page, text, x0, top, x1, bottom, [(x0, x1, bottom, word)])."""
    xml = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], check=True,
                         capture_output=True, text=True).stdout
    rows = {}
    for page, body in enumerate(re.split(r"<page [^>]*>", xml)[1:], start=1):
        for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                             r'yMax="([\d.]+)">(.*?)</word>', body):
            x0, y0, x1, y1 = (float(m.group(i)) * PT for i in range(1, 5))
            word = m.group(5).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
            rows.setdefault((page, round(y0, 2)), []).append((x0, x1, y1, word))
    lines = []
    for (page, top), words in sorted(rows.items()):
        words.sort()
        lines.append((page, " ".join(w[3] for w in words), words[0][0], top,
                      words[-1][1], words[0][2], words))
    return lines


def find(lines, text, page=1):
    hits = [ln for ln in lines if ln[1] == text and ln[0] == page]
    assert len(hits) == 1, f"{text!r} on page {page}: {hits or [ln[1] for ln in lines]}"
    return hits[0]


def assert_in_cell(lines, text, top, h, x, page=1):
    """The line's glyphs lie inside the cell (top, h) and start 1 mm in from x."""
    _, _, x0, y0, _, y1, _ = find(lines, text, page)
    assert top - 0.05 <= y0 and y1 <= top + h + 0.05, (text, top, h, y0, y1)
    assert abs((y0 + y1) / 2 - (top + h / 2)) < 0.6, (text, "not centred", y0, y1)
    assert abs(x0 - (x + 1)) < 0.05, (text, x, x0)


def images(pdf):
    out = subprocess.run(["pdfimages", "-list", str(pdf)], check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()[2:]


def placements(pdf):
    """(x, top, width, height) in mm of every image drawn, read from the page content."""
    data = pdf.read_bytes()
    found = []
    for m in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
        try:
            content = zlib.decompress(m.group(1))
        except zlib.error:
            continue
        for cm in re.finditer(rb"([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm\s*/\w+ Do",
                              content):
            w, h, x, y = (float(v) * PT for v in cm.groups())
            found.append((x, 297 - y - h, w, h))
    return found


def render(pdf, tmp_path, dpi=254, square=None):
    """First page (or a square (x, y, side) of it, or a box (x, y, w, h), in mm) as grey
    levels, one row a line."""
    crop = []
    if square:
        box = square if len(square) == 4 else square + square[2:]
        crop = [v for k, mm in zip(["-x", "-y", "-W", "-H"], box)
                for v in (k, str(round(mm * dpi / 25.4)))]
    subprocess.run(["pdftoppm", "-gray", "-r", str(dpi), "-f", "1", "-l", "1", *crop, str(pdf),
                    str(tmp_path / "pg")], check=True)
    pgm = next(tmp_path.glob("pg*.pgm"))
    magic, w, h, maxval, pixels = pgm.read_bytes().split(maxsplit=4)
    pgm.unlink()
    assert magic == b"P5" and maxval == b"255"
    w, h = int(w), int(h)
    return [pixels[r * w:(r + 1) * w] for r in range(h)]


def rules(page, x_mm, dpi=254):
    """Top of each grey horizontal rule crossing the column x_mm, in mm."""
    col = round(x_mm * dpi / 25.4)
    tops, prev = [], False
    for r, row in enumerate(page):
        grey = 150 < row[col] < 245
        if grey and not prev:
            tops.append(r * 25.4 / dpi)
        prev = grey
    return tops


def test_every_label_and_value_is_shown(tmp_path):
    pdf = make_sheet(tmp_path, COMPLETO, loja="Loja da Ana")
    text = text_of(pdf)
    for expected in ["LOJA DA ANA", "Cobranca - pague por PIX", "Cliente:",
                     "São João Comércio ?", "CNPJ/CPF:", "12.345.678/0001-95", "Documento:",
                     "NF-1234/1", "Vencimento:", "07/03/2025", "Valor: R$ 1.234,50",
                     "Pague por PIX", "Aponte a camera do seu banco para o QR Code ao lado, ou "
                     "copie o codigo abaixo.", "PIX copia e cola:",
                     "Caso ja tenha efetuado o pagamento, favor desconsiderar.", CONTATO]:
        assert expected in text, expected
    code = [ln[1] for ln in lines_of(pdf) if ln[1].startswith("000201") or
            ln[1].startswith("ca2552")]
    assert "".join(code).replace(" ", "") == PIX.replace(" ", "")
    assert len(images(pdf)) == 1
    assert sorted(p.name for p in tmp_path.iterdir()) == ["c.json", "dados", "ficha.pdf"]
    fonts = subprocess.run(["pdffonts", str(pdf)], check=True, capture_output=True,
                           text=True).stdout
    for font in ["Helvetica ", "Helvetica-Bold ", "Courier "]:
        assert re.search(font + r"\s+Type 1\s+WinAnsi\s+no", fonts), fonts


def test_layout_follows_the_page_model(tmp_path):
    pdf = make_sheet(tmp_path, COMPLETO, loja="Loja da Ana")
    lines = lines_of(pdf)
    code1, code2 = PIX[:101], PIX[101:]
    for text, top, h, x in [
            ("LOJA DA ANA", 16, 10, 18),
            ("Cobranca - pague por PIX", 26, 7, 18),
            ("Cliente: São João Comércio ?", 39, 7, 18),
            ("CNPJ/CPF: 12.345.678/0001-95", 46, 7, 18),
            ("Documento: NF-1234/1", 53, 7, 18),
            ("Vencimento: 07/03/2025", 60, 7, 18),
            ("Valor: R$ 1.234,50", 68, 10, 18),
            ("Pague por PIX", 82, 7, 64),
            ("Aponte a camera do seu banco para o QR Code ao lado, ou copie o codigo abaixo.",
             90, 5, 64),
            ("PIX copia e cola:", 129, 6, 18),
            (code1, 135, 4.5, 18),
            (code2, 139.5, 4.5, 18),
            # 2 below the code, then 3 more: the boleto's line and its bar code.
            ("Ou pague como boleto", 149, 7, 18),
            ("33690.00009 03048.720001 92241.282133 5 96900000012345", 156, 7, 18),
            ("Caso ja tenha efetuado o pagamento, favor desconsiderar.", 187, 5, 18),
            (CONTATO, 193, 5, 18)]:
        assert_in_cell(lines, text, top, h, x)
    # Values start in their own column, 38 mm right of the labels.
    for label in ["Cliente:", "CNPJ/CPF:", "Documento:", "Vencimento:"]:
        words = next(ln[6] for ln in lines if ln[6][0][3] == label)
        assert abs(words[1][0] - 57) < 0.05, label

    # The QR image: 42 mm square with its top-left corner at (18, 80).
    [(x, top, w, h)] = placements(pdf)
    assert (round(x, 2), round(top, 2), round(w, 2), round(h, 2)) == (18, 80, 42, 42)
    # Rules at 34 and 6 below the bar code (165 to 178).
    page = render(pdf, tmp_path)
    assert [round(t) for t in rules(page, 191)] == [34, 184]
    assert_bar_code_at(pdf, tmp_path, 165)


def assert_bar_code_at(pdf, tmp_path, top):
    """The bars fill 102.87 mm by 13 from x 19 (in line with the text), black, with nothing
    else dark 12 mm to their left, 14 to their right (quiet zones of 6 at least) and 2 above
    and below."""
    dpi = 600
    px = dpi / 25.4
    page = render(pdf, tmp_path, dpi, (7, top - 2, 129, 17))
    dark = [(r, c) for r, row in enumerate(page) for c, v in enumerate(row) if v < 128]
    r0, r1 = min(d[0] for d in dark), max(d[0] for d in dark)
    c0, c1 = min(d[1] for d in dark), max(d[1] for d in dark)
    assert (r0 / px + top - 2, (r1 + 1) / px + top - 2) == (pytest.approx(top, abs=0.05),
                                                             pytest.approx(top + 13, abs=0.05))
    assert (c0 / px + 7, (c1 + 1) / px + 7) == (pytest.approx(19, abs=0.05),
                                                 pytest.approx(19 + 405 * 0.254, abs=0.05))
    # Start: two narrow bars (0.254 mm) with narrow spaces; stop: a wide bar, then a narrow.
    row = page[(r0 + r1) // 2]
    runs, start = [], c0
    for c in range(c0 + 1, c1 + 2):
        if (row[c] < 128) != (row[c - 1] < 128):
            runs.append((c - start) / px)
            start = c
    assert len(runs) == 4 + 44 * 5 + 3  # bars and spaces, from the first bar to the last
    assert runs[:4] == [pytest.approx(0.254, abs=0.03)] * 4
    assert runs[-3:] == [pytest.approx(0.762, abs=0.03)] + [pytest.approx(0.254, abs=0.03)] * 2


def test_qr_code_reads_back_as_the_trimmed_pix(tmp_path):
    pdf = make_sheet(tmp_path, COMPLETO)
    # 72 dpi: about two pixels per module, which a smoothed image no longer gives.
    for dpi in ["72", "150"]:
        subprocess.run(["pdftoppm", "-png", "-r", dpi, str(pdf), str(tmp_path / "pg")],
                       check=True)
        out = subprocess.run(["zbarimg", "-q", "--raw", "--nodbus", "-Sdisable",
                              "-Sqrcode.enable", str(tmp_path / "pg-1.png")],
                             capture_output=True, text=True, check=True).stdout
        assert out == PIX + "\n", dpi
    # Black modules inside a quiet zone of 4 modules, filling the 42 mm square at (18, 80).
    dpi, left, top = 600, 16, 78  # a 46 mm square around the image
    px = dpi / 25.4
    page = render(pdf, tmp_path, dpi, (left, top, 46))
    dark = [(r, c) for r, row in enumerate(page) for c, v in enumerate(row) if v < 128]
    r0, c0 = min(d[0] for d in dark), min(d[1] for d in dark)
    r1, c1 = max(d[0] for d in dark), max(d[1] for d in dark)
    # Module row 6 holds the finders' bottom edges and the timing pattern between them: its
    # dark runs give the symbol's width in modules (2 * runs + 11).
    start = next(c for c, v in enumerate(page[r0]) if v < 128)
    approx = next(i for i, v in enumerate(page[r0][start:]) if v >= 128) / 7
    timing = [v < 128 for v in page[round(r0 + 6.5 * approx)][c0:c1 + 1]]
    runs = sum(1 for i, d in enumerate(timing) if d and (i == 0 or not timing[i - 1]))
    size = 2 * runs + 11
    assert (size - 21) % 4 == 0, size
    # Mixed modes fit this PIX in version 8 (49 modules); bytes alone took version 10.
    assert size == 49
    module = (c1 - c0 + 1) / px / size
    assert (c0 / px + left - 18) / module == pytest.approx(4, abs=0.25)
    assert (r0 / px + top - 80) / module == pytest.approx(4, abs=0.25)
    assert (r1 - r0 + 1) / px / module == pytest.approx(size, abs=0.25)
    assert 42 / module == pytest.approx(size + 8, abs=0.25)


def test_latin1_filter_and_heading(tmp_path):
    c = dict(COMPLETO, nome="Paweł São João ÇÃÉ € “x”")
    lines = lines_of(make_sheet(tmp_path, c))
    find(lines, "VELMORA")
    find(lines, "Cliente: Pawe? São João ÇÃÉ ? ?x?")
    lines = lines_of(make_sheet(tmp_path, dict(c, nome="   "), loja=""))
    find(lines, "VELMORA")
    assert_in_cell(lines, "Cliente:", 39, 7, 18)  # white space only: an empty value
    assert_in_cell(lines, "CNPJ/CPF: 12.345.678/0001-95", 46, 7, 18)
    for nome in [None, ""]:
        lines = lines_of(make_sheet(tmp_path, dict(c, nome=nome), loja="Ótica Zé"))
        find(lines, "ÓTICA ZÉ")
        find(lines, "Cliente: Cliente")


@pytest.mark.parametrize("pix", [None, "", " \t\n "])
@pytest.mark.parametrize("linha", [None, "", " .-. "])
def test_no_payment_form_no_block(tmp_path, pix, linha):
    # A folder in the QR image's place: writing the image there would fail the sheet.
    (tmp_path / "ficha.pdf.qr.png").mkdir()
    pdf = make_sheet(tmp_path, dict(COMPLETO, pix=pix, linha=linha))
    text = text_of(pdf)
    assert "Pague por PIX" not in text and "PIX copia e cola:" not in text
    assert "Linha digitavel:" not in text and "pague por PIX" not in text
    assert images(pdf) == []
    assert not any((tmp_path / "ficha.pdf.qr.png").iterdir())
    lines = lines_of(pdf)
    # The closing rule lies 6 below the value line (68 to 78), the footer 3 below it.
    assert [round(t) for t in rules(render(pdf, tmp_path), 191)] == [34, 84]
    assert_in_cell(lines, "Caso ja tenha efetuado o pagamento, favor desconsiderar.", 87, 5, 18)
    assert_in_cell(lines, CONTATO, 93, 5, 18)


@pytest.mark.parametrize("pix", [None, " \t\n "])
@pytest.mark.parametrize("linha, shown", [
    # Bare 47 digits in the grouping printed on boletos; a grouped line as stored.
    (INTER, boleto_linha.agrupada(INTER)),
    (" " + C6 + " ", "33690.00009 03048.720001 92241.282133 5 96900000012345"),
    # Lines that fail their checks are shown as the ERP keeps them, without a bar code: the
    # general digit, a field's digit, the length.
    ("34191090086120772730871444640008599990000009990",
     "34191.09008 61207.727308 71444.640008 5 99990000009990"),
    (" 33690.00009 01234.567890 00000.000000 1 99990000123450 ",
     "33690.00009 01234.567890 00000.000000 1 99990000123450"),
    ("33690000000000000000000000000001000000012345", "33690000000000000000000000000001000000012345"),
])
def test_without_pix_the_digitable_line_is_shown(tmp_path, pix, linha, shown):
    (tmp_path / "ficha.pdf.qr.png").mkdir()
    pdf = make_sheet(tmp_path, dict(COMPLETO, pix=pix, linha=linha))
    assert images(pdf) == [] and not any((tmp_path / "ficha.pdf.qr.png").iterdir())
    text = text_of(pdf)
    assert "PIX" not in text and "Ou pague como boleto" not in text
    lines = lines_of(pdf)
    assert_in_cell(lines, "Cobranca - pague pela linha digitavel", 26, 7, 18)
    # In the PIX block's place, from 80: label, the line, how to pay with it.
    assert_in_cell(lines, "Linha digitavel:", 80, 7, 18)
    assert_in_cell(lines, shown, 87, 7, 18)
    assert find(lines, shown)[4] <= 192
    assert_in_cell(lines, "Pague no app ou internet banking do seu banco com a linha digitavel "
                          "acima.", 94, 5, 18)
    # Then the bar code 3 below (the checks passed), and 6 down to the closing rule.
    drawn = 3 + 13 if boleto_linha.barras_da_linha(linha) else 0
    if drawn:
        assert_bar_code_at(pdf, tmp_path, 102)
    assert [round(t) for t in rules(render(pdf, tmp_path), 191)] == [34, 105 + drawn]
    assert_in_cell(lines, CONTATO, 114 + drawn, 5, 18)


def digit_moved(line, i):
    return line[:i] + str((int(line[i]) + 1) % 10) + line[i + 1:]


@pytest.mark.parametrize("linha", [
    C6, boleto_linha.agrupada(INTER), INTER_2026,
    # Its general check digit comes out of a remainder of 0, 10 or 11: 1.
    boleto_linha.linha(boleto_linha.barras("077", 8, "0001112000000000080000000",
                                           date(2026, 1, 5))),
])
def test_with_pix_the_boleto_follows_the_pix_code(tmp_path, linha):
    pdf = make_sheet(tmp_path, dict(COMPLETO, linha=linha))  # the bar code read at 150 and 300
    codes = codes_read(pdf, tmp_path, 72)
    assert "QR-Code:" + PIX in codes  # the QR code still reads at 72 dpi
    lines = lines_of(pdf)
    assert_in_cell(lines, "Ou pague como boleto", 149, 7, 18)
    grouped = boleto_linha.agrupada("".join(ch for ch in linha if ch.isdigit()))
    assert_in_cell(lines, grouped, 156, 7, 18)
    row = find(lines, grouped)
    assert abs(row[4] - row[2] - 54 * 0.6 * 12 * PT) < 0.5  # 54 glyphs of Courier 12
    assert_bar_code_at(pdf, tmp_path, 165)


@pytest.mark.parametrize("linha", [
    digit_moved(INTER, 9), digit_moved(INTER, 20), digit_moved(INTER, 31),  # a field's digit
    digit_moved(INTER, 32), digit_moved(INTER, 40),  # the general digit, the amount
    INTER[:46], INTER + "1", boleto_linha.barras_da_linha(INTER),  # 46, 48 and 44 digits
    "0779O" + INTER[5:], INTER[:20] + "-" + INTER[20:],  # a letter, another sign
])
def test_with_pix_a_broken_line_is_left_out(tmp_path, linha):
    pdf = make_sheet(tmp_path, dict(COMPLETO, linha=linha))  # no bar code read
    text = text_of(pdf)
    assert "Ou pague como boleto" not in text and "Linha digitavel" not in text
    assert "QR-Code:" + PIX in codes_read(pdf, tmp_path, 72)
    # The sheet as without a line: the closing rule 6 below the PIX code.
    assert [round(t) for t in rules(render(pdf, tmp_path), 191)] == [34, 150]


def test_longest_texts_stay_on_one_page(tmp_path):
    nome = " ".join(["Comercio de Materiais de Construcao Sao Joao"] * 4)
    code = ("00020126" + "".join(f"{i:03d}" for i in range(100)))[:300]
    pdf = make_sheet(tmp_path, dict(COMPLETO, nome=nome, pix=code, linha=INTER))
    lines = lines_of(pdf)
    assert {ln[0] for ln in lines} == {1}
    assert max(ln[5] for ln in lines) <= 282
    assert_bar_code_at(pdf, tmp_path, 165 + 14 + 4.5)


def test_long_pix_wraps_inside_the_margins(tmp_path):
    code = ("00020126" + "".join(f"{i:03d}" for i in range(100)))[:300]
    lines = lines_of(make_sheet(tmp_path, dict(COMPLETO, pix=code)))
    rows = [code[:101], code[101:202], code[202:]]
    for i, row in enumerate(rows):
        assert_in_cell(lines, row, 135 + 4.5 * i, 4.5, 18)
        assert find(lines, row)[4] <= 192 - 1 + 0.05
    # 101 characters fill the line: one more would not fit.
    assert find(lines, rows[0])[4] > 192 - 1 - 1.7


def test_long_value_wraps_justified_in_its_column(tmp_path):
    nome = " ".join(["Comercio de Materiais de Construcao Sao Joao"] * 4)
    lines = lines_of(make_sheet(tmp_path, dict(COMPLETO, nome=nome)))
    first = next(ln for ln in lines if ln[1].startswith("Cliente: "))
    rest = [ln for ln in lines if first[3] < ln[3] < 67 and ln[2] > 56]
    assert len(rest) == 2
    assert [round(ln[3] - first[3], 2) for ln in rest] == [7, 14]
    assert all(abs(ln[2] - 57) < 0.05 for ln in rest)  # wrapped under the first line
    # Lines but the last are justified to the column's inner edge (56 + 136 - 1).
    assert abs(first[4] - 191) < 0.1 and abs(rest[0][4] - 191) < 0.1
    assert rest[1][4] < 185
    assert (first[1] + " " + " ".join(ln[1] for ln in rest)) == "Cliente: " + nome
    # Everything below moved down by the two extra lines.
    assert_in_cell(lines, "CNPJ/CPF: 12.345.678/0001-95", 60, 7, 18)


@pytest.mark.parametrize("left_out,shift", [(["doc_cli"], 7), (["doc"], 7),
                                             (["doc_cli", "doc"], 14)])
def test_missing_rows_move_everything_up(tmp_path, left_out, shift):
    full = lines_of(make_sheet(tmp_path, COMPLETO, name="full.pdf"))
    c = dict(COMPLETO)
    for key in left_out:
        c[key] = "" if key == "doc" else None
    short = lines_of(make_sheet(tmp_path, c, name="short.pdf"))
    assert not any(ln[1].startswith(("CNPJ/CPF:" if "doc_cli" in left_out else "Documento:"))
                   for ln in short)
    for text in ["Vencimento: 07/03/2025", "Valor: R$ 1.234,50", "Pague por PIX",
                 "PIX copia e cola:", CONTATO]:
        assert find(full, text)[3] - find(short, text)[3] == pytest.approx(shift, abs=0.01)
    [(_, top, _, _)] = placements(tmp_path / "short.pdf")
    assert top == pytest.approx(80 - shift, abs=0.01)


def test_page_break_continues_at_the_top_margin(tmp_path):
    nome = " ".join(f"Nome{i:03d}" for i in range(300))  # about 38 lines of 7 mm
    pdf = make_sheet(tmp_path, dict(COMPLETO, nome=nome))
    lines = lines_of(pdf)
    assert max(ln[0] for ln in lines) == 2
    page1 = [ln for ln in lines if ln[0] == 1]
    assert max(ln[5] for ln in page1) <= 282
    first2 = min((ln for ln in lines if ln[0] == 2), key=lambda ln: ln[3])
    assert 16 <= first2[3] and first2[5] <= 23 and abs(first2[2] - 57) < 0.05
    find(lines, CONTATO, page=2)
    assert "Nome299" in text_of(pdf)
