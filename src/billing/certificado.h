#pragma once
// The health of an account's client certificate, read from its files before any bank call:
// validity dates and whether the key belongs to it. An expired, not yet valid or mismatched
// certificate fails the account; one close to expiry is a warning once per cycle.
#include <string>
#include <vector>

#include "billing/types.h"
#include "common/clock.h"

namespace tervane::billing {

// Days before expiry from which the warning is given.
inline constexpr int AVISO_CERTIFICADO_DIAS = 30;

struct Certificado {
    common::DateTime inicio, fim;  // notBefore and notAfter, local time
    bool chave_confere = false;
};

// Reads the certificate (the first of the file) and the key, both PEM; parsed once per
// modification of either file. Throws a message naming the account and the unreadable file.
Certificado ler_certificado(const ContaCfg& cfg);

// Throws for an expired, not yet valid or mismatched certificate; otherwise the warning text
// when it expires within AVISO_CERTIFICADO_DIAS days of `agora`, else "".
std::string _saude_certificado(const ContaCfg& cfg, const Certificado& c,
                               const common::DateTime& agora);

// The check of `c6_ctx`: throws as above, and prints the warning the first time in this
// cycle that the account is checked.
void checar_certificado(const ContaCfg& cfg);

// A cycle begins: the accounts warn again. Returns nothing; the warnings of the cycle that
// ended are those of `avisos_certificado` until then.
void novo_ciclo_certificados();
// The warnings given since the cycle began, in the order given.
std::vector<std::string> avisos_certificado();

}  // namespace tervane::billing
