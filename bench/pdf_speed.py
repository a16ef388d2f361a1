#!/usr/bin/python3
"""Charge sheet speed and size: gera_pdf (through tests/notify/tools' ficha_pdf) against the
same sheet drawn by ReportLab with python-qrcode and its Interleaved 2 of 5 bar code, N sheets
a round, both timed in-process.
Rounds alternate between the two so that load from other work hits both alike; the figure is
the median over the rounds of ReportLab's time divided by gera_pdf's in the same round.

    bench/pdf_speed.py [--build build/release] [-n 200] [--rounds 5]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import qrcode
from reportlab.graphics.barcode.common import I2of5
from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase.pdfmetrics import stringWidth
from reportlab.pdfgen import canvas

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "sandbox"))
import boleto_linha  # noqa: E402
CANDIDATO = {
    "emp": 1, "bid": 523, "doc": "NF-1234/1", "nome": "São João Comércio de Materiais",
    "doc_cli": "12345678000195", "valor": "1234.5", "venc": "2025-03-07",
    "pix": "00020101021226900014br.gov.bcb.pix2568qrcode.example.com/pix/v2/cobv/"
           "9d36b84f-c70b-478f-b95c-12729b90ca255204000053039865406123.455802BR5913LOJA DA ANA"
           "6009SAO PAULO62070503***6304ABCD",
    "linha": "33690.00009 03048.720001 92241.282133 5 96900000012345"}
CONTATO = "Duvidas, pode chamar no numero 11940028922 - Marina (Velmora)"


def reportlab_sheet(c, path):
    """The same page drawn with ReportLab: positions in mm from the top, as gera_pdf does."""
    top = A4[1]
    pdf = canvas.Canvas(str(path), pagesize=A4, pageCompression=1)

    def text(font, size, x, y, h, s, rgb=(20, 20, 20)):
        pdf.setFillColorRGB(*(v / 255 for v in rgb))
        pdf.setFont(font, size)
        pdf.drawString((x + 1) * mm, top - (y + h / 2) * mm - 0.3 * size, s)

    def rule(y):
        pdf.setStrokeColorRGB(210 / 255, 210 / 255, 210 / 255)
        pdf.setLineWidth(0.2 * mm)
        pdf.line(18 * mm, top - y * mm, 192 * mm, top - y * mm)

    text("Helvetica-Bold", 18, 18, 16, 10, "VELMORA")
    text("Helvetica", 11, 18, 26, 7, "Cobranca - pague por PIX", (90, 90, 90))
    rule(34)
    y = 39
    for label, value in [("Cliente:", c["nome"]), ("CNPJ/CPF:", "12.345.678/0001-95"),
                         ("Documento:", c["doc"]), ("Vencimento:", "07/03/2025")]:
        text("Helvetica-Bold", 11, 18, y, 7, label)
        text("Helvetica", 11, 56, y, 7, value)
        y += 7
    text("Helvetica-Bold", 15, 18, 68, 10, "Valor: R$ 1.234,50", (10, 90, 40))
    qr = qrcode.QRCode(error_correction=qrcode.constants.ERROR_CORRECT_M, border=4,
                       box_size=5)  # the pixels per module of gera_pdf's image
    qr.add_data(c["pix"])
    qr.make(fit=True)
    png = str(path) + ".qr.png"
    qr.make_image(fill_color="black", back_color="white").save(png)
    pdf.drawImage(png, 18 * mm, top - 122 * mm, 42 * mm, 42 * mm)
    os.remove(png)
    text("Helvetica-Bold", 11, 64, 82, 7, "Pague por PIX")
    text("Helvetica", 9, 64, 90, 5, "Aponte a camera do seu banco para o QR Code ao lado, ou "
         "copie o codigo abaixo.", (90, 90, 90))
    text("Helvetica-Bold", 10, 18, 129, 6, "PIX copia e cola:")
    y, rest = 135, c["pix"]
    while rest:
        n = len(rest)
        while stringWidth(rest[:n], "Courier", 8) > 172 * mm:
            n -= 1
        text("Courier", 8, 18, y, 4.5, rest[:n])
        rest, y = rest[n:], y + 4.5
    y += 2
    bar = boleto_linha.barras_da_linha(c["linha"])
    if bar:
        text("Helvetica-Bold", 11, 18, y + 3, 7, "Ou pague como boleto")
        text("Courier", 12, 18, y + 10, 7, boleto_linha.agrupada(boleto_linha.linha(bar)))
        I2of5(bar, barWidth=0.254 * mm, ratio=3, barHeight=13 * mm, checksum=0, bearers=0,
              quiet=0, humanReadable=0).drawOn(pdf, 19 * mm, top - (y + 19 + 13) * mm)
        y += 3 + 7 + 7 + 2 + 13 + 2
    rule(y + 4)
    text("Helvetica", 9, 18, y + 7, 5, "Caso ja tenha efetuado o pagamento, favor desconsiderar.",
         (110, 110, 110))
    text("Helvetica", 9, 18, y + 13, 5, CONTATO, (110, 110, 110))
    pdf.showPage()
    pdf.save()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build" / "release"))
    ap.add_argument("-n", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    tool = next((p for p in Path(args.build).rglob("ficha_pdf") if os.access(p, os.X_OK)), None)
    if tool is None:
        sys.exit(f"ficha_pdf not built under {args.build}")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        (tmp / "c.json").write_text(json.dumps(CANDIDATO), encoding="utf-8")
        ours, theirs = tmp / "gera_pdf.pdf", tmp / "reportlab.pdf"
        reportlab_sheet(CANDIDATO, theirs)  # imports and font metrics warmed up
        t_ours, t_theirs = [], []
        for _ in range(args.rounds):
            # One process draws the round's sheets; its start-up counts against gera_pdf.
            t0 = time.perf_counter()
            subprocess.run([str(tool), str(tmp / "c.json"), str(ours), "--vezes", str(args.n)],
                           check=True)
            t_ours.append((time.perf_counter() - t0) / args.n)
            t0 = time.perf_counter()
            for _ in range(args.n):
                reportlab_sheet(CANDIDATO, theirs)
            t_theirs.append((time.perf_counter() - t0) / args.n)
        s_ours, s_theirs = ours.stat().st_size, theirs.stat().st_size
    ratios = sorted(theirs / ours for ours, theirs in zip(t_ours, t_theirs))
    print(f"{args.rounds} rounds of {args.n} sheets; ms per sheet")
    print(f"{'':12}{'best':>8}{'median':>8}{'bytes':>8}")
    for name, t, size in [("gera_pdf", t_ours, s_ours), ("ReportLab", t_theirs, s_theirs)]:
        print(f"{name:12}{min(t) * 1000:8.3f}{sorted(t)[len(t) // 2] * 1000:8.3f}{size:8d}")
    print(f"gera_pdf is {ratios[len(ratios) // 2]:.1f}x faster (rounds {ratios[0]:.1f}x to "
          f"{ratios[-1]:.1f}x) and {s_ours / s_theirs:.0%} of the size (target: >= 20x, <= 100%)")


if __name__ == "__main__":
    main()
