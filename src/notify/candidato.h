#pragma once
// One issued boleto with its payer's contacts: the record every notifier works from.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/clock.h"
#include "common/decimal.h"

namespace tervane::notify {

struct Candidato {
    std::optional<std::int64_t> emp;     // BOL_EMPRESA
    std::optional<std::int64_t> bid;     // BOL_ID
    std::optional<std::string> doc;      // the shop's document number
    std::optional<std::string> nome;     // payer name
    std::optional<std::string> doc_cli;  // payer CNPJ/CPF as stored
    std::optional<common::Decimal> valor;
    common::Date venc;
    std::optional<std::string> pix;    // PIX copy-and-paste code
    std::optional<std::string> linha;  // digitable line
    std::optional<std::string> email;
    std::optional<std::string> cel;
    std::optional<std::string> tel;
    // The ERP keeps either a date or a timestamp here.
    std::optional<std::variant<common::Date, common::DateTime>> lancamento;
    std::optional<std::string> _to;  // destination chosen by a standalone notifier's run
};

}  // namespace tervane::notify
