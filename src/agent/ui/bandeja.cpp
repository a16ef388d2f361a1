#include "agent/ui/bandeja.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <cstdlib>
#include <thread>

#include "agent/ciclo.h"
#include "agent/log.h"
#include "agent/ui/aplicacao.h"
#include "agent/ui/configuracao.h"
#include "agent/ui/icone.h"
#include "agent/ui/janelas.h"
#include "platform/autostart.h"

namespace tervane::agent::ui {
namespace {

constexpr int STATUS_MAX_PX = 520;

QString texto_ring() {
    QStringList linhas;
    for (const auto& l : log_ring()) linhas << qs(l);
    return linhas.join('\n');
}

// Off the GUI thread, so the menu never waits for a cycle.
void em_thread(std::function<void()> f) {
    std::thread(std::move(f)).detach();
}

void alternar_autostart(const Shell& s) {
    platform::autostart_set(!platform::autostart_on(), _exe_path(s));
}

}  // namespace

void _menu(QMenu& menu, const Estado& e, bool autostart, const AcoesMenu& acoes) {
    menu.clear();
    // A failure text of 200 characters would run the menu off the screen: cut in the item,
    // whole in its tooltip.
    const QString status = "Status: " + _status_txt(e);
    QAction* item =
        menu.addAction(menu.fontMetrics().elidedText(status, Qt::ElideRight, STATUS_MAX_PX));
    item->setToolTip(status);
    item->setEnabled(false);
    menu.setToolTipsVisible(true);
    menu.addSeparator();
    QObject::connect(menu.addAction("Rodar ciclo agora"), &QAction::triggered, acoes.rodar);
    QObject::connect(menu.addAction(e.paused ? "Retomar" : "Pausar"), &QAction::triggered,
                     acoes.pausar);
    QObject::connect(menu.addAction("Testar (dry-run)"), &QAction::triggered, acoes.testar);
    menu.addSeparator();
    QObject::connect(menu.addAction("Configurações…"), &QAction::triggered, acoes.configurar);
    QAction* inicio = menu.addAction(platform::rotulo_autostart());
    inicio->setCheckable(true);
    inicio->setChecked(autostart);
    QObject::connect(inicio, &QAction::triggered, acoes.autostart);
    QObject::connect(menu.addAction("Ver log"), &QAction::triggered, acoes.ver_log);
    menu.addSeparator();
    QObject::connect(menu.addAction("Sair"), &QAction::triggered, acoes.sair);
}

void _resultado_teste(const std::optional<std::string>& falha, bool sem_clientes) {
    if (falha) {
        aviso("Teste (dry-run) falhou: " + qs(*falha) + "\nVeja o log.");
    } else if (sem_clientes) {
        mensagem(
            "Nenhum cliente configurado: não há o que testar. Abra Configurações… e "
            "preencha a conexão com o ERP.");
    } else {
        mensagem("Teste (dry-run) concluído. Veja o log.");
    }
}

void _janela_log() {
    QWidget* w = nova_janela("Tervane Agent — log", 760, 420);
    auto* layout = new QVBoxLayout(w);
    QPlainTextEdit* area = area_texto(w);
    auto* atualizar = new QPushButton("Atualizar", w);
    layout->addWidget(area);
    layout->addWidget(atualizar);
    QObject::connect(atualizar, &QPushButton::clicked, area,
                     [area] { mostrar_texto(area, texto_ring()); });
    mostrar_texto(area, texto_ring());
    w->show();
}

int modo_bandeja(Shell& s) {
    Aplicacao app;
    QPointer<QSystemTrayIcon> icone = new QSystemTrayIcon;
    icone->setObjectName("tervane_agent");
    icone->setIcon(QIcon(QPixmap::fromImage(_icon_img(_cor(estado())))));
    icone->setToolTip("Tervane Agent");
    s.ops._refresh_icon = [icone] {
        na_gui([icone] {
            if (!icone) return;
            const Estado e = estado();
            icone->setIcon(QIcon(QPixmap::fromImage(_icon_img(_cor(e)))));
            icone->setToolTip("Tervane Agent — " + _status_txt(e));
        });
    };
    const AcoesMenu acoes{
        .rodar = [&s] { em_thread([&s] { _rodar(s, false); }); },
        .pausar =
            [&s] {
                mudar_estado([](Estado& e) { e.paused = !e.paused; });
                s.ops._refresh_icon();
            },
        .testar =
            [&s] {
                em_thread([&s] {
                    const auto falha = _rodar(s, true);
                    const bool vazio = estado().sem_clientes;
                    na_gui([falha, vazio] { _resultado_teste(falha, vazio); });
                });
            },
        .configurar = [&s] { _abrir_config(s); },
        .autostart = [&s] { alternar_autostart(s); },
        .ver_log = _janela_log,
        .sair =
            [icone] {
                icone->hide();
                QApplication::processEvents();
                std::_Exit(0);  // a running cycle and every window end with the process
            },
    };
    QMenu menu;
    QObject::connect(&menu, &QMenu::aboutToShow, &menu,
                     [&menu, &acoes] { _menu(menu, estado(), platform::autostart_on(), acoes); });
    _menu(menu, estado(), platform::autostart_on(), acoes);
    icone->setContextMenu(&menu);
    icone->show();

    em_thread([&s] { _loop(s); });
    // First start: nothing configured yet, so the window the user needs first.
    if (!_lista_clientes(s)) _abrir_config(s);
    // The loop and the action threads hold on to this frame's objects: never unwound.
    std::_Exit(app.exec());
}

}  // namespace tervane::agent::ui
