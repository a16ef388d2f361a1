// The tray agent's menu, colours and texts for each state, its image, the autostart switch
// and the log window.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "agent/log.h"
#include "agent/ui/bandeja.h"
#include "agent/ui/icone.h"
#include "platform/autostart.h"

using namespace tervane;
using agent::Estado;
using namespace agent::ui;

Q_DECLARE_METATYPE(Estado)

namespace {

QStringList textos(const QMenu& m) {
    QStringList out;
    for (const QAction* a : m.actions()) out << (a->isSeparator() ? "---" : a->text());
    return out;
}

Estado com(bool paused, std::optional<std::string> erro, std::optional<std::string> ultimo,
           bool rodando) {
    Estado e;
    e.paused = paused;
    e.erro = std::move(erro);
    e.ultimo = std::move(ultimo);
    e.rodando_agora = rodando;
    return e;
}

}  // namespace

class BandejaTest : public QObject {
    Q_OBJECT

private slots:
    void menu_per_state_data() {
        QTest::addColumn<Estado>("estado");
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("pausa");
        QTest::addColumn<QColor>("cor");
        QTest::newRow("error while paused")
            << com(true, "timeout", "07/03 14:05", false) << false << "Status: ERRO: timeout"
            << "Retomar" << VERMELHO;
        QTest::newRow("error while a cycle runs")
            << com(false, "timeout", std::nullopt, true) << true << "Status: ERRO: timeout"
            << "Pausar" << VERMELHO;
        QTest::newRow("paused while a cycle runs")
            << com(true, std::nullopt, "07/03 14:05", true) << false << "Status: rodando…"
            << "Retomar" << AMBAR;
        QTest::newRow("paused") << com(true, std::nullopt, "07/03 14:05", false) << true
                                << "Status: pausado"
                                << "Retomar" << AMBAR;
        QTest::newRow("after a cycle") << com(false, std::nullopt, "07/03 14:05", false) << true
                                       << "Status: ok (ult. 07/03 14:05)"
                                       << "Pausar" << VERDE;
        QTest::newRow("no cycle yet")
            << com(false, std::nullopt, std::nullopt, false) << false << "Status: ok"
            << "Pausar" << VERDE;
    }
    void menu_per_state() {
        QFETCH(Estado, estado);
        QFETCH(bool, autostart);
        QFETCH(QString, status);
        QFETCH(QString, pausa);
        QFETCH(QColor, cor);
        QMenu menu;
        _menu(menu, estado, autostart, {});
        QCOMPARE(textos(menu), (QStringList{status, "---", "Rodar ciclo agora", pausa,
                                            "Testar (dry-run)", "---", "Configurações…",
                                            "Iniciar com o Windows", "Ver log", "---", "Sair"}));
        const auto acoes = menu.actions();
        for (int i = 0; i < acoes.size(); ++i) {
            QCOMPARE(acoes[i]->isEnabled(), i != 0);
            QCOMPARE(acoes[i]->isChecked(), i == 7 && autostart);
            QCOMPARE(acoes[i]->isCheckable(), i == 7);
        }
        QCOMPARE(_cor(estado), cor);
        QCOMPARE(_icon_img(cor).pixelColor(32, 50), cor);
    }

    void a_certificate_close_to_expiry_turns_the_icon_amber_with_its_text() {
        Estado e = com(false, std::nullopt, "07/03 14:05", false);
        e.avisos = {"certificado da conta 0001 vence em 10 dias (04/01/2027)"};
        const QString texto =
            "ok (ult. 07/03 14:05) — certificado da conta 0001 vence em 10 dias (04/01/2027)";
        QCOMPARE(_status_txt(e), texto);
        QCOMPARE(_cor(e), AMBAR);
        QMenu menu;
        _menu(menu, e, false, {});
        QCOMPARE(menu.actions()[0]->toolTip(), "Status: " + texto);
        QVERIFY(menu.actions()[0]->text().startsWith("Status: ok (ult. 07/03 14:05) — cert"));
        e.erro = "timeout";  // a failure wins
        QCOMPARE(_status_txt(e), "ERRO: timeout");
        QCOMPARE(_cor(e), VERMELHO);
    }

    void long_failure_is_cut_in_the_item_and_whole_in_its_tooltip() {
        const std::string erro(200, 'x');
        QMenu menu;
        _menu(menu, com(false, erro, std::nullopt, false), false, {});
        const QAction* status = menu.actions()[0];
        QCOMPARE(status->toolTip(), "Status: ERRO: " + QString::fromStdString(erro));
        QVERIFY(status->text().startsWith("Status: ERRO: xxx"));
        QVERIFY(status->text().endsWith("…"));
        QVERIFY(menu.fontMetrics().horizontalAdvance(status->text()) <= 520);
    }

    void each_item_runs_its_own_action() {
        QStringList feitas;
        const auto anota = [&feitas](const char* nome) {
            return [&feitas, nome] { feitas << nome; };
        };
        const AcoesMenu acoes{anota("rodar"),      anota("pausar"),    anota("testar"),
                              anota("configurar"), anota("autostart"), anota("ver_log"),
                              anota("sair")};
        QMenu menu;
        _menu(menu, Estado{}, false, acoes);
        for (QAction* a : menu.actions()) {
            if (!a->isSeparator() && a->isEnabled()) a->trigger();
        }
        QCOMPARE(feitas, (QStringList{"rodar", "pausar", "testar", "configurar", "autostart",
                                      "ver_log", "sair"}));
    }

    void image_is_a_disc_with_white_text() {
        const QImage img = _icon_img(VERDE);
        QCOMPARE(img.size(), QSize(64, 64));
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(img.pixelColor(7, 32).alpha(), 0);  // just outside the disc's box
        QCOMPARE(img.pixelColor(12, 32), VERDE);
        int brancos_texto = 0, brancos_fora = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (img.pixelColor(x, y) != QColor(Qt::white)) continue;
                (x >= 24 && y >= 22 ? brancos_texto : brancos_fora)++;
            }
        }
        QVERIFY(brancos_texto > 20);
        QCOMPARE(brancos_fora, 0);  // the text starts at (24, 22)
        // The panel's image moves the text to (20, 22).
        const QImage painel = _icon_img(VERDE, {20, 22});
        QVERIFY(painel != img);
    }

    void autostart_switch_writes_the_quoted_path() {
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        const QString entrada = dir.path() + "/autostart/tervane-agent.desktop";
        const std::filesystem::path exe = "/opt/tervane agent/tervane-agent";
        QVERIFY(!platform::autostart_on());

        QDir().mkpath(dir.path() + "/autostart");
        QFile f(entrada);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nExec=\n");
        f.close();
        QVERIFY(!platform::autostart_on());  // present but empty: off

        platform::autostart_set(true, exe);
        QVERIFY(platform::autostart_on());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("\nExec=\"/opt/tervane agent/tervane-agent\"\n"));
        f.close();
        platform::autostart_set(false, exe);
        QVERIFY(!platform::autostart_on());
        QVERIFY(!QFile::exists(entrada));
        platform::autostart_set(true, exe);
        QVERIFY(platform::autostart_on());
        qunsetenv("XDG_CONFIG_HOME");
    }

    void log_windows_are_independent_and_show_the_ring() {
        QTemporaryDir dir;
        agent::_setup_log(std::vector<std::filesystem::path>{dir.filePath("a.log").toStdString()});
        agent::log_info("primeira");
        agent::log_info("segunda");
        _janela_log();
        _janela_log();
        QList<QWidget*> janelas;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowTitle() == "Tervane Agent — log") janelas << w;
        }
        QCOMPARE(janelas.size(), 2);
        QCOMPARE(janelas[0]->size(), QSize(760, 420));
        auto* area = janelas[0]->findChild<QPlainTextEdit*>();
        QCOMPARE(area->lineWrapMode(), QPlainTextEdit::NoWrap);
        const QStringList linhas = area->toPlainText().split('\n');
        QCOMPARE(linhas.size(), 2);
        QVERIFY(linhas[0].endsWith(" primeira") && linhas[1].endsWith(" segunda"));

        agent::log_info("terceira");
        QVERIFY(!area->toPlainText().contains("terceira"));  // no refresh on its own
        auto* atualizar = janelas[0]->findChild<QPushButton*>();
        QCOMPARE(atualizar->text(), "Atualizar");
        atualizar->click();
        QVERIFY(area->toPlainText().endsWith(" terceira"));
        qDeleteAll(janelas);
    }
};

QTEST_MAIN(BandejaTest)
#include "bandeja_test.moc"
