#pragma once
// The external reference, fine and interest for each bank, and the surplus split.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "billing/types.h"

namespace tervane::billing {

inline constexpr int REF_LONGA = 26;  // C6 external_reference_id
inline constexpr int REF_CURTA = 15;  // Inter seuNumero

std::string _b36(std::uint64_t n);

// "VM" + company + boleto number in base 36, zero-padded; width 15 gives the short form,
// any other the long one. A number that does not fit its width throws: a reference is
// never cut, so none can read back as another boleto.
std::string ext_ref(long long empresa, long long bol_id, int largura = REF_LONGA);

// (company, boleto number), or none for a reference that is not the system's.
std::optional<std::pair<long long, long long>> parse_ext_ref(std::string_view ref);

// A value taken part in the rules: present and not zero.
bool _configurado(const std::optional<Decimal>& v);

std::optional<Json> fees_do_config(const ContaCfg& cfg);
// (mora, multa) of the Inter request, each absent when not configured.
std::pair<std::optional<Json>, std::optional<Json>> _mora_multa_inter(const ContaCfg& cfg);

// An amount as the split computed it: rounded to cents, or a plain zero that never was
// (shown as 0 rather than 0.00).
struct Quantia {
    Decimal valor;
    bool centavos = false;
};
std::string quantia_texto(const Quantia& q);

// (interest, fine) of what was paid above the amount due.
std::pair<Quantia, Quantia> split_juros_multa(const Decimal& devido, const Decimal& pago,
                                              const ContaCfg& cfg);

// BOLC_MULTA_DIAS as the bank takes it: the default when not configured, else its whole
// days brought into 0..maximo; `ajustado` when that changed the value.
struct Dias {
    long long dias;
    bool ajustado;
};
Dias _dias_apos_vencimento(const std::optional<Decimal>& mdias, const Prazo& prazo);

// An exact decimal as a JSON number, the form the banks read.
Json _numero(const Decimal& v);

}  // namespace tervane::billing
