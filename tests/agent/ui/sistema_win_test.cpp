// The tray's autostart switch and the panel's detached reminder run, in their Windows form:
// the Run value of HKEY_CURRENT_USER, read back with reg.exe, and a child through cmd.exe.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "platform/autostart.h"
#include "platform/destacado.h"
#include "platform/processo.h"

using namespace tervane;

namespace {

const QString RUN = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Saida {
    int status;
    QString texto;
};

Saida reg(const QStringList& args) {
    QProcess p;
    p.start("reg.exe", args);
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput())};
}

// The data of the value as reg.exe shows it; nullopt when there is no such value.
std::optional<QString> valor_run() {
    const Saida r = reg({"query", RUN, "/v", "TervaneAgent"});
    if (r.status != 0) return std::nullopt;
    for (const QString& linha : r.texto.split('\n')) {
        const qsizetype i = linha.indexOf("REG_SZ");
        if (i >= 0) return linha.mid(i + 6).trimmed();
    }
    return std::nullopt;
}

void gravar_run(const std::optional<QString>& dado) {
    if (dado) {
        reg({"add", RUN, "/v", "TervaneAgent", "/t", "REG_SZ", "/d", *dado, "/f"});
    } else {
        reg({"delete", RUN, "/v", "TervaneAgent", "/f"});
    }
}

}  // namespace

class SistemaTest : public QObject {
    Q_OBJECT

    std::optional<QString> antes;

private slots:
    // The machine's own setting comes back after the test.
    void initTestCase() { antes = valor_run(); }
    void cleanupTestCase() { gravar_run(antes); }

    void autostart_switch_writes_the_quoted_path() {
        const std::filesystem::path exe = L"C:\\Program Files\\Tervane Agent\\tervane-agent.exe";
        gravar_run(std::nullopt);
        QVERIFY(!platform::autostart_on());

        gravar_run(QString());
        QCOMPARE(valor_run(), QString());
        QVERIFY(!platform::autostart_on());  // present but empty: off

        platform::autostart_set(true, exe);
        QVERIFY(platform::autostart_on());
        QCOMPARE(valor_run(), QString("\"C:\\Program Files\\Tervane Agent\\tervane-agent.exe\""));
        platform::autostart_set(false, exe);
        QVERIFY(!platform::autostart_on());
        QCOMPARE(valor_run(), std::nullopt);
        platform::autostart_set(true, exe);
        QVERIFY(platform::autostart_on());
    }

    void reminder_runs_start_detached_or_say_why_not() {
        QTemporaryDir dir;
        const QString marca = dir.filePath("filho.txt");
        // The child outlives the call: it is still waiting when the start has returned.
        platform::iniciar_destacado({"cmd.exe", "/c",
                                     "ping -n 2 127.0.0.1 >nul & echo feito>" +
                                         QDir::toNativeSeparators(marca).toStdString()});
        QVERIFY(!QFile::exists(marca));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile f(marca);
                return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "feito";
            }(),
            10000);

        try {
            platform::iniciar_destacado({dir.filePath("nao-existe").toStdString(), "--lembretes"});
            QFAIL("no failure for a missing program");
        } catch (const platform::ErroInicio& e) {
            QVERIFY(QString(e.what()).contains("nao-existe"));
            QVERIFY(QString(e.what()).contains("erro 2 "));  // ERROR_FILE_NOT_FOUND
        }
    }
};

QTEST_MAIN(SistemaTest)
#include "sistema_win_test.moc"
