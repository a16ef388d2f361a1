#pragma once
// An account's bank configuration from TB_BOLETO_CONF, with its API base URL.
#include <optional>
#include <string>
#include <string_view>

#include "billing/types.h"
#include "erp/db.h"

namespace tervane::billing {

// None when the account has no TB_BOLETO_CONF row.
std::optional<ContaCfg> config_conta(erp::Connection& con, std::int64_t empresa,
                                     const std::string& conta, const std::string& banco = BANCO_C6);

// "H" when empty, else the first character in upper case.
std::string _amb(std::string_view valor);
// The HOSTS URL of the bank (C6's when the bank has none) under amb ("H" unless "P").
std::string _host(const std::string& banco, const std::string& amb);

}  // namespace tervane::billing
