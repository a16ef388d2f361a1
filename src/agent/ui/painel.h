#pragma once
// The service monitor panel (--painel): the headless service's state in the tray, its logs,
// a dry test inside this process, reminder runs as children of their own and service actions.
#include <QColor>
#include <QMenu>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/shell.h"
#include "platform/servico.h"

namespace tervane::agent::ui {

constexpr size_t RESUMO_MAX = 220;
constexpr int POLL_SEGUNDOS = 15;

QString texto_estado(platform::EstadoServico e);
// The status text: the service's state, or "erro (%s)" when it cannot be asked.
QString _svc_status();

// The last 500 lines of tervane_agent.log and servico_saida.log, read from their ends, each
// under its heading; when a log was rotated a short while ago, the end of its older file too,
// under that file's heading.
QString _ler_logs(const std::filesystem::path& data);

// Green while the service runs, amber when it runs with a certificate warning, else red.
QColor _pcor(const QString& status, bool aviso = false);

// The certificate warnings the last cycle of the service (or a tray agent) left, one a line.
std::vector<std::string> _ler_avisos(const std::filesystem::path& data);

// The newest reasons file of the reminder runs (lembretes_motivos in the data folder).
std::optional<std::filesystem::path> _motivos_recentes(const std::filesystem::path& data);

// The summary file, trimmed; none when it cannot be read.
std::optional<std::string> _ler_resumo(const std::filesystem::path& arquivo);
// Which summaries are news: the one present at the start is not, nor one seen already.
struct VigiaResumo {
    std::optional<std::string> _last_resumo;
    void inicio(const std::optional<std::string>& atual) { _last_resumo = atual; }
    // The notification text (its first 220 characters) for a new summary.
    std::optional<std::string> novo(const std::optional<std::string>& atual);
};

// The dry issue and reconciliation of every client, with what they printed.
std::string _painel_testar(const Shell& s);

struct AcoesPainel {
    std::function<void()> ver_log, configurar, testar, lembretes, backlog, reiniciar, iniciar,
        parar, sair;
};
void _painel_menu(QMenu& menu, const QString& status, const AcoesPainel& acoes);

int modo_painel(Shell& s);

}  // namespace tervane::agent::ui
