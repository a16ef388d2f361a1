// The tray's autostart switch and the panel's detached reminder run, in their Linux form: the
// XDG autostart entry, a child adopted by init.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/autostart.h"
#include "platform/destacado.h"
#include "platform/processo.h"

using namespace tervane;

class SistemaTest : public QObject {
    Q_OBJECT

private slots:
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

    void reminder_runs_start_detached_or_say_why_not() {
        QTemporaryDir dir;
        const QString marca = dir.filePath("filho.txt");
        // The child outlives the call: it is still asleep when the start has returned.
        platform::iniciar_destacado(
            {"/bin/sh", "-c", "sleep 0.3; echo $PPID > \"$0\"", marca.toStdString()});
        QVERIFY(!QFile::exists(marca));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marca), 10000);
        QFile f(marca);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Adopted by init (or a subreaper): not a child of ours to wait for.
        QVERIFY(f.readAll().trimmed().toLongLong() != QCoreApplication::applicationPid());

        try {
            platform::iniciar_destacado({dir.filePath("nao-existe").toStdString(), "--lembretes"});
            QFAIL("no failure for a missing program");
        } catch (const platform::ErroInicio& e) {
            QVERIFY(QString(e.what()).contains("nao-existe"));
            QVERIFY(QString(e.what()).contains("No such file"));
        }
    }
};

QTEST_MAIN(SistemaTest)
#include "sistema_linux_test.moc"
