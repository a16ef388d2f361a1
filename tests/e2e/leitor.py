"""Charge sheets read as a payer's scanner and PDF reader read them."""
import subprocess


def codes_read(pdf, tmp_path, dpi, only=None):
    """What zbarimg reads on the pages rendered at dpi: ["QR-Code:...", "I2/5:...", ...];
    `only` (such as "i25") looks for that symbology alone."""
    subprocess.run(["pdftoppm", "-gray", "-r", str(dpi), str(pdf), str(tmp_path / "zb")],
                   check=True)
    pages = sorted(tmp_path.glob("zb*.pgm"))
    kinds = ["-Sdisable", f"-S{only}.enable"] if only else []
    r = subprocess.run(["zbarimg", "-q", "--nodbus", *kinds, *map(str, pages)],
                       capture_output=True, text=True)
    for page in pages:
        page.unlink()
    assert r.returncode in (0, 4), r.stderr  # 4: nothing found
    return r.stdout.splitlines()


def text_of(pdf):
    return subprocess.run(["pdftotext", "-layout", str(pdf), "-"], check=True,
                          capture_output=True, text=True).stdout
