#pragma once
// The issue cycle: the pending boletos of each issuing account are registered at its bank and
// the bank's numbers written back into the ERP.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "agent/config/clientes.h"
#include "billing/types.h"
#include "erp/db.h"

namespace tervane::billing {

using config::Cliente;

// A bank holds a charge or a payment that could not be written to exactly one ERP row. No
// cycle catches it: it ends the whole run.
class WriteBackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ContaBoleto {
    std::int64_t empresa = 0;
    std::string conta, banco;
};

// A JSON value's text form: a text as it is, anything else as its JSON text.
std::string texto_json(const common::Json& v);
// A client key's text form; "" when absent or null.
std::string texto_cliente(const Cliente& cli, const char* chave);

// The client's `bancos` as text codes; ["336"] when absent or empty.
std::vector<std::string> bancos_do_cliente(const Cliente& cli);

// Issuing accounts of the given banks, by company and then account.
std::vector<ContaBoleto> contas_boleto(erp::Connection& con,
                                       const std::vector<std::string>& bancos);

// The `emitir_desde` cut-off: a date (its midnight), a date-time, or none when empty or
// unreadable.
using Corte = std::variant<common::Date, common::DateTime>;
std::optional<Corte> _parse_desde(const common::Json& valor);
std::string corte_texto(const Corte& corte);

std::vector<BoletoPendente> pendentes(erp::Connection& con, std::int64_t empresa,
                                      const std::string& conta, const std::string& banco,
                                      const common::Json& especies = nullptr,
                                      const std::optional<Corte>& corte = std::nullopt);

// The account's PIX key; empty when there is none or the ERP cannot say.
std::string _pixkey_conta(erp::Connection& con, std::int64_t empresa, const std::string& conta);

// One issue result into the boleto (and its receivable) in one transaction, over a connection
// opened for it alone: committed, or rolled back when it throws.
void _gravar_emissao(erp::Connection& con, std::int64_t empresa, const std::string& conta,
                     std::int64_t bol_id, const std::string& nosso, const std::string& linha,
                     const std::string& pix, const std::string& carteira,
                     const std::string& correspondente = "");

// Raises WriteBackError and any failure to collect the work; one account's or one boleto's
// failure is printed and passed over.
void cmd_emitir(const Cliente& cli, bool dry);

}  // namespace tervane::billing
