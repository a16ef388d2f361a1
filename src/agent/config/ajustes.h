#pragma once
// The deployment's settings: factory values, each overridable from ajustes.json.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/json_text.h"

namespace tervane::config {

// Reads ajustes.json in the data folder (absent: factory values). Throws a message naming
// the file when it cannot be read or is not a JSON object. When the service finds the file
// open to other accounts, the addresses and CA it sets are refused: reading one throws the
// refusal (config::recusa).
void carregar_ajustes(const std::filesystem::path& data_dir);

// Text settings: CA_BUNDLE, GW_HOST, GW_PORT_SSH, GRAPH_HOST, RELAY_HOST, RELAY_REMETENTE,
// MAIL_DOMINIO, REPLY_TO, CONTATO, ASSINATURA, SENHA_PADRAO_BANCO.
const std::string& ajuste(std::string_view key);
// Whole-number settings: GW_PORT_SSH, EM_VOO, CONEXOES_ERP, C6_POR_MINUTO,
// INTER_POR_MINUTO.
long long ajuste_inteiro(std::string_view key);
// HOSTS: bank code -> {"H": sandbox URL, "P": production URL}.
const common::Json& hosts();

}  // namespace tervane::config
