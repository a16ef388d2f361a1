#pragma once
// A candidate as a run's plan holds it, a hundred thousand at once: its texts one after
// another in a single block (an absent one costs nothing), the amount in cents. A send builds
// the whole record back.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/decimal.h"
#include "notify/candidato.h"

namespace tervane::reminders {

// The record's texts, in their order in the block. `valor_texto` holds an amount that is not
// a whole number of cents, exactly as it came.
enum class Texto : std::uint8_t { doc, nome, doc_cli, pix, linha, email, cel, tel, valor_texto };
inline constexpr std::size_t N_TEXTOS = 9;

struct CandidatoPlano {
    std::optional<std::int64_t> emp, bid;
    std::int64_t centavos = 0;                  // the amount, when `valor` says it is in cents
    std::unique_ptr<char[]> bloco;              // the present texts, one after another
    std::array<std::uint32_t, N_TEXTOS> fim{};  // where each text ends in the block
    common::Date venc;
    common::DateTime lancamento;  // its date alone when `lanc` says the ERP kept a date
    std::uint16_t presentes = 0;  // a bit per text
    enum class Valor : std::uint8_t { nenhum, centavos, texto } valor = Valor::nenhum;
    enum class Lanc : std::uint8_t { nenhum, data, momento } lanc = Lanc::nenhum;
};

// Exactly the record's fields but `_to`, which only a standalone notifier sets.
CandidatoPlano compactar(const notify::Candidato& c);
notify::Candidato completo(const CandidatoPlano& c);

std::optional<std::string_view> texto(const CandidatoPlano& c, Texto t);
inline std::string_view texto_ou_vazio(const CandidatoPlano& c, Texto t) {
    return texto(c, t).value_or("");
}

std::optional<common::Decimal> valor(const CandidatoPlano& c);
// What notify::sem_valor and notify::brl give for the amount, without building it.
bool sem_valor(const CandidatoPlano& c);
std::string brl(const CandidatoPlano& c);

// The calendar date it was launched on.
std::optional<common::Date> data_lancamento(const CandidatoPlano& c);

}  // namespace tervane::reminders
