#include "agent/ui/painel.h"

#include <fmt/format.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "agent/ciclo.h"
#include "agent/log.h"
#include "agent/ui/aplicacao.h"
#include "agent/ui/configuracao.h"
#include "agent/ui/icone.h"
#include "agent/ui/janelas.h"
#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"
#include "platform/destacado.h"
#include "platform/program_dir.h"

namespace tervane::agent::ui {
namespace {

using platform::AcaoServico;
using platform::EstadoServico;

constexpr int LINHAS_LOG = 500;
constexpr size_t ERRO_SVC_MAX = 40;
constexpr size_t FALHA_MAX = 120;
const QString CONSULTANDO = "consultando…";

QImage _picon_img(const QColor& cor) {
    return _icon_img(cor, {20, 22});
}

// One dry test at a time: the capture of standard output is the whole process's.
std::mutex teste_mtx;

// The last status the service manager gave, and whether a query is out.
class UltimoStatus {
public:
    QString atual() {
        std::lock_guard lock(mtx_);
        return status_;
    }
    void guardar(const QString& s) {
        std::lock_guard lock(mtx_);
        status_ = s;
    }
    // False when a query is out already: a hanging manager gets one query, not one per click.
    bool comecar() { return !consultando_.exchange(true); }
    void terminar() { consultando_ = false; }

private:
    std::mutex mtx_;
    QString status_ = CONSULTANDO;
    std::atomic<bool> consultando_{false};
};

QString falha_acao(AcaoServico a, const std::string& porque) {
    constexpr const char* VERBO[] = {"iniciar", "parar", "reiniciar"};
    return QString("Não foi possível %1 o serviço: %2.")
        .arg(VERBO[static_cast<size_t>(a)], qs(porque));
}

void depois(std::chrono::milliseconds espera, std::function<void()> f) {
    std::thread([espera, f = std::move(f)] {
        std::this_thread::sleep_for(espera);
        f();
    }).detach();
}

}  // namespace

QString texto_estado(EstadoServico e) {
    switch (e) {
        case EstadoServico::executando:
            return "Em execução";
        case EstadoServico::iniciando:
            return "Iniciando…";
        case EstadoServico::parando:
            return "Parando…";
        case EstadoServico::parado:
            return "Parado";
        case EstadoServico::nao_instalado:
            return "não instalado";
    }
    return "não instalado";
}

QString _svc_status() {
    try {
        return texto_estado(platform::estado_servico());
    } catch (const std::exception& e) {
        return "erro (" + qs(common::prefix(e.what(), ERRO_SVC_MAX)) + ")";
    }
}

QString _ler_logs(const fs::path& data) {
    QStringList linhas;
    for (const char* nome : {"tervane_agent.log", "servico_saida.log"}) {
        // The log file is opened, so created, at every start: empty, it holds nothing to show.
        for (const auto& t : _cauda_log(data / nome, LINHAS_LOG)) {
            linhas << QString("===== %1 =====").arg(qs(common::utf8_name(t.arquivo.filename())));
            for (const auto& l : t.linhas) linhas << qs(l);
        }
    }
    if (linhas.isEmpty()) return "(sem log ainda — o serviço ainda não escreveu nada)";
    return linhas.join('\n');
}

std::optional<std::string> _ler_resumo(const fs::path& arquivo) {
    try {
        return common::strip(common::read_text(arquivo));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QColor _pcor(const QString& status, bool aviso) {
    if (status == CONSULTANDO) return AMBAR;
    if (status != texto_estado(EstadoServico::executando)) return VERMELHO;
    return aviso ? AMBAR : VERDE;
}

std::vector<std::string> _ler_avisos(const fs::path& data) {
    std::vector<std::string> out;
    std::string texto;
    try {
        texto = common::read_text(data / AVISOS_FILE);
    } catch (const std::exception&) {
        return out;  // no file: no warning
    }
    for (const QString& l : qs(texto).split('\n')) {
        if (!l.trimmed().isEmpty()) out.push_back(l.trimmed().toStdString());
    }
    return out;
}

std::optional<fs::path> _motivos_recentes(const fs::path& data) {
    std::optional<fs::path> achado;
    fs::file_time_type quando{};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "lembretes_motivos", ec)) {
        const std::string n = common::utf8_name(e.path().filename());
        if (!n.starts_with("motivos_") || !n.ends_with(".csv")) continue;
        const auto t = e.last_write_time(ec);
        if (!ec && (!achado || t > quando)) {
            achado = e.path();
            quando = t;
        }
    }
    return achado;
}

std::optional<std::string> VigiaResumo::novo(const std::optional<std::string>& atual) {
    if (!atual || atual->empty() || atual == _last_resumo) return std::nullopt;
    _last_resumo = atual;
    return common::prefix(*atual, RESUMO_MAX);
}

std::string _painel_testar(const Shell& s) {
    std::lock_guard um(teste_mtx);
    std::string buffer;
    std::mutex buf_mtx;
    common::set_output_sink([&](std::string_view l) {
        std::lock_guard lock(buf_mtx);
        buffer.append(l).append("\n");
    });
    try {
        if (s.ops.novo_ciclo_certificados) s.ops.novo_ciclo_certificados();
        const auto clientes = s.ops.carregar_clientes();
        if (clientes.empty()) common::say("Nenhum cliente configurado (clientes.json).");
        const int dias = config::dias_de(s.agent()), dias_max = config::dias_max_de(s.agent());
        for (const auto& cli : clientes) {
            // One client's failure is shown under its name; the next client goes on.
            if (const auto f = agent::_faturar(s, cli, true, dias, dias_max)) {
                common::say(fmt::format("[ERRO][{}] {}", _nome(cli), *f));
            }
        }
        if (s.ops.resumos_agora && !clientes.empty()) {
            const std::string resumos = common::rstrip(s.ops.resumos_agora(clientes));
            std::lock_guard lock(buf_mtx);
            buffer += (buffer.empty() ? "" : "\n") + resumos + "\n";
        }
    } catch (const std::exception& e) {
        std::lock_guard lock(buf_mtx);
        buffer += "\n[ERRO] " + _erro_curto(e);
    }
    common::set_output_sink({});
    const std::string texto = common::rstrip(buffer);
    return texto.empty() ? "(dry-run sem saída)" : texto;
}

void _painel_menu(QMenu& menu, const QString& status, const AcoesPainel& acoes) {
    menu.clear();
    menu.addAction("Serviço: " + status)->setEnabled(false);
    menu.addSeparator();
    const auto item = [&menu](const char* texto, const std::function<void()>& f) {
        QObject::connect(menu.addAction(texto), &QAction::triggered, f);
    };
    item("Ver log", acoes.ver_log);
    item("Configurações…", acoes.configurar);
    item("Testar (dry-run)", acoes.testar);
    menu.addSeparator();
    item("Enviar lembretes agora", acoes.lembretes);
    item("Enviar antigos (backlog)", acoes.backlog);
    menu.addSeparator();
    item("Rodar ciclo agora (reinicia o serviço)", acoes.reiniciar);
    item("Iniciar serviço", acoes.iniciar);
    item("Parar serviço", acoes.parar);
    menu.addSeparator();
    item("Sair (fecha só o ícone; serviço continua)", acoes.sair);
}

namespace {

void janela_log_arquivo(const fs::path& data) {
    QWidget* w = nova_janela("Tervane Agent — Log do serviço", 820, 500);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 8);
    auto* barra = new QHBoxLayout;
    barra->setContentsMargins(8, 6, 8, 6);
    auto* rotulo = new QLabel("Serviço: …", w);
    rotulo->setFont(QFont("Segoe UI", 10, QFont::Bold));
    auto* atualizar = new QPushButton("Atualizar", w);
    atualizar->setContentsMargins(3, 3, 3, 3);
    barra->addWidget(rotulo);
    barra->addStretch();
    barra->addWidget(atualizar);
    layout->addLayout(barra);
    QPlainTextEdit* area = area_texto(w);
    auto* corpo = new QHBoxLayout;
    corpo->setContentsMargins(8, 0, 8, 0);
    corpo->addWidget(area);
    layout->addLayout(corpo, 1);

    // sc may take its 10 seconds: asked off the GUI thread.
    const auto refrescar = [rotulo = QPointer<QLabel>(rotulo), area = QPointer(area), data] {
        std::thread([rotulo, area, data] {
            const QString status = _svc_status();
            const QString texto = _ler_logs(data);
            na_gui([rotulo, area, status, texto] {
                if (!rotulo || !area) return;
                rotulo->setText(
                    QString("Serviço %1: %2").arg(qs(platform::nome_servico()), status));
                mostrar_texto(area, texto);
            });
        }).detach();
    };
    QObject::connect(atualizar, &QPushButton::clicked, w, refrescar);
    refrescar();
    w->show();
}

void janela_teste(const Shell& s) {
    std::thread([&s] {
        const std::string texto = _painel_testar(s);
        na_gui([texto] {
            QWidget* w = nova_janela("Tervane Agent — Teste (dry-run, não grava)", 760, 420);
            auto* layout = new QVBoxLayout(w);
            layout->setContentsMargins(0, 0, 0, 0);
            QPlainTextEdit* area = area_texto(w);
            area->setPlainText(qs(texto));
            layout->addWidget(area);
            w->show();
        });
    }).detach();
}

}  // namespace

int modo_painel(Shell& s) {
    Aplicacao app;
    const fs::path resumo = s.DATA / "lembretes_resumo.txt";
    const fs::path exe = _exe_path(s);
    QPointer<QSystemTrayIcon> icone;

    const auto balao = [&icone](const QString& titulo, const QString& texto) {
        na_gui([&icone, titulo, texto] {
            if (icone) icone->showMessage(titulo, texto);
        });
    };
    // The last answer of the service manager, which may take its 10 seconds: the menu shows
    // it at once and asks again behind it.
    auto status = std::make_shared<UltimoStatus>();
    // From any thread: the state asked there, the icon changed on the GUI thread.
    const auto refresh = [&icone, status, data = s.DATA] {
        const QString atual = _svc_status();
        const auto avisos = _ler_avisos(data);
        status->guardar(atual + _com_avisos(avisos));
        na_gui([&icone, atual, avisos] {
            if (!icone) return;
            icone->setIcon(QIcon(QPixmap::fromImage(_picon_img(_pcor(atual, !avisos.empty())))));
            icone->setToolTip("Tervane Agent (serviço): " + atual + _com_avisos(avisos));
        });
    };
    const auto refresh_fora = [refresh, status] {
        if (status->comecar()) {
            std::thread([refresh, status] {
                refresh();
                status->terminar();
            }).detach();
        }
    };

    std::thread([resumo, balao, refresh, data = s.DATA] {
        VigiaResumo vigia;
        vigia.inicio(_ler_resumo(resumo));
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(POLL_SEGUNDOS));
            try {
                refresh();
                if (const auto texto = vigia.novo(_ler_resumo(resumo))) {
                    // The run that wrote the summary wrote its reasons file just before.
                    const auto motivos = _motivos_recentes(data);
                    balao("Lembretes de cobranca",
                          qs(*texto) +
                              (motivos ? "\nMotivos por boleto: " + qs(common::utf8_name(*motivos))
                                       : QString()));
                }
            } catch (const std::exception&) {
                // The poll goes on.
            }
        }
    }).detach();

    const auto lembretes = [exe, balao](bool todos) {
        std::vector<std::string> argv = {exe.string(), "--lembretes"};
        if (todos) argv.emplace_back("--todos");
        try {
            platform::iniciar_destacado(argv);
            balao("Lembretes", QString("Disparando lembretes%1... o resumo aparece ao terminar.")
                                   .arg(todos ? " (backlog)" : ""));
        } catch (const std::exception& e) {
            balao("Lembretes", "Falha ao disparar: " + qs(common::prefix(e.what(), FALHA_MAX)));
        }
    };
    const auto servico = [refresh](AcaoServico a) {
        std::thread([a, refresh] {
            try {
                platform::acao_servico(a, platform::program_dir());
            } catch (const std::exception& e) {
                const QString texto = falha_acao(a, e.what());
                na_gui([texto] { aviso(texto); });
            }
            depois(std::chrono::seconds(3), refresh);
        }).detach();
    };
    const AcoesPainel acoes{
        .ver_log = [&s] { janela_log_arquivo(s.DATA); },
        .configurar = [&s] { _abrir_config_elevada(s); },
        .testar = [&s] { janela_teste(s); },
        .lembretes = [lembretes] { lembretes(false); },
        .backlog = [lembretes] { lembretes(true); },
        .reiniciar = [servico] { servico(AcaoServico::restart); },
        .iniciar = [servico] { servico(AcaoServico::start); },
        .parar = [servico] { servico(AcaoServico::stop); },
        .sair =
            [&icone] {
                icone->hide();
                QApplication::processEvents();
                std::_Exit(0);
            },
    };

    icone = new QSystemTrayIcon;
    icone->setObjectName("tervane_painel");
    icone->setIcon(QIcon(QPixmap::fromImage(_picon_img(_pcor(CONSULTANDO, false)))));
    icone->setToolTip("Tervane Agent (serviço): " + CONSULTANDO);
    QMenu menu;
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, &acoes, status, refresh_fora] {
        _painel_menu(menu, status->atual(), acoes);
        refresh_fora();
    });
    _painel_menu(menu, CONSULTANDO, acoes);
    icone->setContextMenu(&menu);
    icone->show();
    refresh_fora();
    // The poll and timer threads hold on to this frame's objects: never unwound.
    std::_Exit(app.exec());
}

}  // namespace tervane::agent::ui
