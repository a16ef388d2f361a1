#pragma once
// What the two standalone notifiers share: their flags, the send hold, the run lock, the
// first client's candidates and the payer's name as the messages greet it.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendario.h"
#include "erp/db.h"
#include "notify/candidato.h"
#include "notify/envio_store.h"
#include "platform/filelock.h"

namespace tervane::notify::notificador {

constexpr int MAX_RUN = 5;                              // most notices per run
constexpr int INT_ENVIO_MIN = 60, INT_ENVIO_MAX = 180;  // pause between two notices, seconds

struct Flags {
    bool dry = false, keep = false, force = false;
    std::optional<std::string> teste;
    std::optional<int> cap, limit;
};

// Flags anywhere among the arguments, by exact match; the ones in `com_valor` take the next
// argument. Throws std::runtime_error for a missing value or a count that is not a whole
// number of zero or more.
Flags ler_flags(const std::vector<std::string>& args,
                std::initializer_list<std::string_view> com_valor);

// Data folder, ajustes.json and the Firebird client library of a command-line tool.
std::filesystem::path preparar();

// True (and the hold line printed) when HOLD_ENVIO.txt suspends this real run.
bool em_hold(const std::filesystem::path& data);

// Real runs of one notifier take turns: the lock beside its store, or nullopt (and one line
// printed) while another run holds it.
std::optional<platform::FileLock> travar_execucao(Canal canal, const std::filesystem::path& data);

// The boletos of the first client's ERP that are issued, have a PIX code and are due today or
// later, by due date and id. `extras` are further select-list items, after BOL_LINHA_DIGITAVEL;
// `completar` fills the Candidato from them.
std::vector<Candidato> candidatos(erp::Connection& conn, std::string_view extras,
                                  void (*completar)(Candidato&, const erp::Row&));
struct DoCliente {
    std::vector<Candidato> candidatos;
    common::Feriados feriados;  // the client's own bank holidays
};
// The same query of a notifier over the first client's ERP, on a connection of its own.
DoCliente candidatos_do_primeiro_cliente(std::vector<Candidato> (*consulta)(erp::Connection&));

// Why a queued entry must not go out after all, asked right before its send so that what
// another run recorded meanwhile counts: "ja enviado" or "cap/dia atingido"; nullopt to send.
// A test run only minds the cap.
std::optional<std::string> impedimento(EnvioStore& st, const Candidato& c, bool teste, int cap);

// True (and one line printed) for a boleto of 0,00 or less, which is never notified.
bool nao_cobra(const Candidato& c, std::string_view dest);

// A real run's first step on its store: intents of a run that died between a send and its
// record may have gone out, so each is printed once and recorded as sent.
void contar_interrompidos(EnvioStore& st);

// The line of a notice that went out and could not be recorded; the caller stops sending.
void avisar_sem_registro(size_t i, size_t n, const Candidato& c, const std::exception& e);

// A notifier's main: the run's exit status, or 1 with the failure on standard error.
int principal(int (*run)(const std::vector<std::string>&), int argc, char** argv);

// Text of a nullable column; nullopt for null.
std::optional<std::string> texto_ou_nulo(const erp::Value& v);

// Paths in report lines, as UTF-8.
std::string texto_path(const std::filesystem::path& p);

// "%d/%m" of a due date, as the report lines show it.
std::string dia_mes(const common::Date& d);

}  // namespace tervane::notify::notificador
