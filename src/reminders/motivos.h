#pragma once
// Why each candidate of a run is, or is not, reminded today on each channel: one row per
// candidate and channel with the stage it goes at or the one reason it does not, printed on
// request (--motivos) and kept by real runs, one CSV file per client and day.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "notify/envio_store.h"
#include "reminders/candidato_plano.h"

namespace tervane::reminders {

// Reason codes; each has its name in the files and its text in the table.
enum class Codigo : std::uint8_t {
    envia,
    enviado,
    ja_enviado,
    sem_estagio,
    atraso,
    antes_marco,
    sem_pagto,
    sem_contato,
    optout,
    valor,
    limite_dia,
    fora_horario,
    feriado,
    limite,
    canal_parado,
    sem_whatsapp,
    falhou,
};

std::string_view nome_codigo(Codigo codigo);   // "envia", "ja_enviado", ...
std::string_view texto_motivo(Codigo codigo);  // its Portuguese text

// Small: a run holds one per candidate and channel, and builds its texts when it prints.
struct Motivo {
    const CandidatoPlano* c;  // the run's own list outlives its reasons
    std::optional<int> est;   // the stage due today, when there is one
    notify::Canal canal;
    Codigo codigo;
    bool com_destino = false;     // it got as far as an address or number to go to
    bool linha_invalida = false;  // the boleto's digitable line fails its checks
};

std::string_view nome_canal(notify::Canal canal);  // "email" or "whatsapp"

// Where the row's message goes: a test run's address, else the payer's e-mail trimmed or
// WhatsApp number; empty when the row names none.
std::string destino(const Motivo& m, const std::optional<std::string>& teste);

// Files are kept this many days; older ones of the folder are removed when a run writes.
inline constexpr int MOTIVOS_DIAS = 60;

// <data>/lembretes_motivos/motivos_<client>_<YYYY-MM-DD>.csv, the client's name made safe
// for a file name as the start mark's is.
std::filesystem::path arquivo_motivos(const std::filesystem::path& data, std::string_view nome,
                                      const common::Date& dia);

// The rows under a heading line, one a line.
void imprimir_motivos(std::string_view tag, const std::vector<Motivo>& linhas,
                      const std::optional<std::string>& teste);

// The CSV text: UTF-8 with a byte-order mark, ';' between fields, CRLF line ends, a header.
// Only real runs keep their reasons, so no row goes to a test address.
std::string _csv_motivos(std::string_view cliente, const common::Date& dia,
                         const std::vector<Motivo>& linhas);

// Writes the day's file (replacing an earlier run's of the same day) and removes files of
// the folder older than MOTIVOS_DIAS days. Returns the file; throws when it cannot write.
std::filesystem::path gravar_motivos(const std::filesystem::path& data, std::string_view nome,
                                     const common::Date& dia, const std::vector<Motivo>& linhas);

}  // namespace tervane::reminders
