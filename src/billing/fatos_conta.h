#pragma once
// The facts the billing cycles report for the owner's day: what was registered and settled,
// and which account, certificate or whole client failed or went through again. Dry runs report
// nothing.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "billing/emitir.h"
#include "billing/transporte.h"

namespace tervane::billing {

// "conta C6-01 (empresa 1, C6)"
std::string rotulo_conta(const ContaBoleto& c);

// c6_ctx, reporting the certificate's problem (expired, not yet valid, key of another pair,
// files missing) or its end, and its warning of the coming expiry.
std::shared_ptr<const TlsCtx> ctx_relatado(const Cliente& cli, const ContaBoleto& c,
                                           const ContaCfg& cfg, bool dry);
// The account's issue or reconciliation (`ciclo`: "emitir", "conciliar") failed with `falha`,
// or went through (none).
void relatar_conta(const Cliente& cli, const ContaBoleto& c, const char* ciclo,
                   const std::optional<std::string>& falha, bool dry);
// A whole client's billing failed (the ERP unreachable, a write-back) or, with none, ended.
void relatar_faturamento(const Cliente& cli, const std::exception* falha, bool dry);

void relatar_emitido(const Cliente& cli, std::int64_t empresa, std::int64_t bol_id,
                     const Decimal& valor);
void relatar_nao_emitido(const Cliente& cli, std::int64_t empresa, std::int64_t bol_id,
                         const std::string& motivo);
void relatar_baixa(const Cliente& cli, std::int64_t empresa, std::int64_t bol_id,
                   const Decimal& pago, const Decimal& multa, const Decimal& juros);

}  // namespace tervane::billing
