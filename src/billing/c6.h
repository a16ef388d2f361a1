#pragma once
// C6 Bank: BolePix issue and the paid list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/types.h"

namespace tervane::billing {

// Bound on the paid list's pages, against an answer that never stops saying more remain.
inline constexpr int MAX_PAGINAS_C6 = 500;

Emissao emitir_c6(const ContaCfg& cfg, const std::string& token, const BoletoPendente& b);
std::vector<Pago> consultar_c6(const ContaCfg& cfg, const std::string& token, int dias = 7);

// The key without surrounding blanks when it is a random (UUID) key, else none.
std::optional<std::string> _pix_evp(std::string_view key);
// The street line of at most 40 characters: the number stays whole, the street gives way.
std::string _c6_addr(std::string_view rua, std::string_view numero);
// The request body, keys in the bank's order.
Json _corpo_c6(const ContaCfg& cfg, const BoletoPendente& b, const std::string& chave_pix);

// Keeps the first non-empty paid answer in <data folder>/schema_pago; never fails.
void _capturar_schema_pago(std::string_view raw);
void _capturar_schema_pago(std::string_view raw, const std::filesystem::path& pasta);

}  // namespace tervane::billing
