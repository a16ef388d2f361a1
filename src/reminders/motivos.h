#pragma once
// Why each candidate of a run is, or is not, reminded today on each channel: one row per
// candidate and channel with the stage it goes at or the one reason it does not, printed on
// request (--motivos) and kept by real runs, one CSV file per client and day.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "reminders/candidato_plano.h"

namespace tervane::reminders {

// Reason codes, each with its text in MOTIVOS.
namespace motivo {
inline constexpr std::string_view envia = "envia", enviado = "enviado", ja_enviado = "ja_enviado",
                                  sem_estagio = "sem_estagio", atraso = "atraso",
                                  antes_marco = "antes_marco", sem_pagto = "sem_pagto",
                                  sem_contato = "sem_contato", optout = "optout", valor = "valor",
                                  limite_dia = "limite_dia", fora_horario = "fora_horario",
                                  limite = "limite", canal_parado = "canal_parado",
                                  sem_whatsapp = "sem_whatsapp", falhou = "falhou";
}  // namespace motivo

// The Portuguese text of a reason code; throws for a code not in the table.
std::string_view texto_motivo(std::string_view codigo);

// Small: a run holds one per candidate and channel.
struct Motivo {
    const CandidatoPlano* c;  // the run's own list outlives its reasons
    std::string_view canal;   // "email" or "whatsapp"
    std::optional<int> est;   // the stage due today, when there is one
    std::string dest;         // the address or number it goes to, when there is one
    std::string_view codigo;  // a code of the table
};

// Files are kept this many days; older ones of the folder are removed when a run writes.
inline constexpr int MOTIVOS_DIAS = 60;

// <data>/lembretes_motivos/motivos_<client>_<YYYY-MM-DD>.csv, the client's name made safe
// for a file name as the start mark's is.
std::filesystem::path arquivo_motivos(const std::filesystem::path& data, std::string_view nome,
                                      const common::Date& dia);

// The rows under a heading line, one a line.
void imprimir_motivos(std::string_view tag, const std::vector<Motivo>& linhas);

// The CSV text: UTF-8 with a byte-order mark, ';' between fields, CRLF line ends, a header.
std::string _csv_motivos(std::string_view cliente, const common::Date& dia,
                         const std::vector<Motivo>& linhas);

// Writes the day's file (replacing an earlier run's of the same day) and removes files of
// the folder older than MOTIVOS_DIAS days. Returns the file; throws when it cannot write.
std::filesystem::path gravar_motivos(const std::filesystem::path& data, std::string_view nome,
                                     const common::Date& dia, const std::vector<Motivo>& linhas);

}  // namespace tervane::reminders
