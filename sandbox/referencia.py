"""The external reference a boleto is issued with, for the stand-ins' users (tests, demo,
benchmarks) that mark charges paid by reference."""


def b36(n):
    s = ""
    while True:
        n, r = divmod(n, 36)
        s = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[r] + s
        if n == 0:
            return s


def ref_c6(emp, bol):
    return "VM" + b36(emp).rjust(4, "0") + b36(bol).rjust(20, "0")


def ref_inter(emp, bol):
    return "VM" + b36(emp).rjust(3, "0") + b36(bol).rjust(10, "0")
