#pragma once
// What the cycles and the bank adapters exchange.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/decimal.h"
#include "common/json_text.h"

namespace tervane::billing {

using common::Date;
using common::Decimal;
using common::Json;

inline constexpr const char* BANCO_C6 = "336";
inline constexpr const char* BANCO_INTER = "077";

// Days between the two dates of one paid-list query: C6 lists at most 60; Inter publishes no
// bound and gets the same queries.
inline constexpr int MAX_DIAS = 60;

struct TlsCtx;  // the account's client certificate set-up (transport)

struct ContaCfg {
    long long empresa = 0;
    std::string conta, banco, carteira, amb, cid, csec, cert, key, jtipo;
    std::optional<Decimal> jval, jdias;
    std::string mtipo;
    std::optional<Decimal> mval, mdias;
    std::string scope, convenio, versao, host, pixkey;
    std::shared_ptr<const TlsCtx> _ctx;
};

struct BoletoPendente {
    long long id = 0;
    std::string documento;
    Decimal valor;
    Date vencimento;
    std::string sacado_nome, sacado_doc, sacado_end, sacado_num, sacado_bairro, sacado_cidade,
        sacado_uf, sacado_cep, sacado_email, conta_atual;
    std::optional<long long> recebimento;  // BOL_RECEBIMENTO
};

struct Emissao {
    std::string nosso, linha, pix, correspondente;
};

struct Pago {
    std::optional<std::string> ext;
    std::string c6id;
    Json valor_pago;  // number, numeric text or null, as the bank reported it
    std::optional<std::string> dt_pagto;
};

// The payment dates of one paid-list query, both included.
struct Periodo {
    Date de, ate;
};

// What one query returned; `completa` is false when its pages were not all read.
struct Pagos {
    std::vector<Pago> lista;
    bool completa = true;
};

struct Token {
    std::string valor;
    double segundos = 0;  // lifetime the bank gave; 0 when it did not say
};

// Days after the due date a bank takes (C6 days_after_due_date, Inter numDiasAgenda).
struct Prazo {
    long long padrao, maximo;
};

struct BankAdapter {
    const char* nome;
    Prazo prazo;
    Token (*token)(const ContaCfg&);
    Emissao (*emitir)(const ContaCfg&, const std::string& token, const BoletoPendente&);
    Pagos (*consultar)(const ContaCfg&, const std::string& token, const Periodo& periodo);
};

// Bank code -> adapter; a code without a row has no adapter.
const BankAdapter* adapter(const std::string& banco);

}  // namespace tervane::billing
