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
// days_after_due_date: 10 by default; the schema's integer.
inline constexpr Prazo PRAZO_C6{10, 2147483647};
inline constexpr size_t EMAIL_MAX_C6 = 70;
inline constexpr size_t NOSSO_MAX_C6 = 10;

// The charge C6 holds under the reference: its numbers, or none when C6 answers 404.
// Any other answer fails: no create may follow a look-up that could not say.
std::optional<Emissao> _c6_por_referencia(const ContaCfg& cfg, const std::string& token,
                                          const std::string& ref, long long bol_id);
// The numbers of a create or detail answer (our_number, line, PIX); `nosso` empty when the
// answer has none.
Emissao _ler_emissao_c6(const Json& d);

Emissao emitir_c6(const ContaCfg& cfg, const std::string& token, const BoletoPendente& b);
// The charges paid within the period, every page of the list.
Pagos consultar_c6(const ContaCfg& cfg, const std::string& token, const Periodo& periodo);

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
