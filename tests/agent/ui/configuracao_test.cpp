// The configuration window: its initial values and what a save writes, through the widgets.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>

#include "agent/config/clientes.h"
#include "agent/ui/configuracao.h"
#include "common/files.h"
#include "platform/protect.h"

using namespace tervane;
using common::Json;

namespace {

using Preparo = std::function<void(QDialog*)>;

QLineEdit* campo(QDialog* d, const char* chave) {
    auto* e = d->findChild<QLineEdit*>(chave);
    if (!e) qFatal("campo %s ausente", chave);
    return e;
}

void texto(QDialog* d, const char* chave, const QString& t) {
    campo(d, chave)->setText(t);
}

QPushButton* botao(QDialog* d, const QString& rotulo) {
    for (auto* b : d->findChildren<QPushButton*>()) {
        if (b->text() == rotulo) return b;
    }
    qFatal("botao ausente");
}

QStringList mensagens() {
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible()) out << m->text();
    }
    return out;
}

void fechar_mensagens() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w)) delete w;
    }
}

// A client with something in every group the window rebuilds or keeps.
const char* CLIENTE_COMPLETO = R"([{
  "nome": "Loja",
  "host": "10.0.0.5",
  "bancos": ["336"],
  "database": "D:/erp.fdb",
  "backup_ini": "C:/Arvedo/Backup.ini",
  "especies_c6": {"DM": "DUPLICATA_MERCANTIL"},
  "lembretes": {
    "ativo": true,
    "desde": "2025-01-01",
    "assinatura": "Equipe Loja",
    "email": {"modo": "smtp_proprio", "host": "smtp.loja", "porta": 587,
              "remetente_nome": "Loja", "remetente_email": "a@loja.com"},
    "extra": 1
  },
  "emitir_desde": "2024-06-01"
}, {"nome": "Segunda", "password": "@SEGUNDA@"}])";

}  // namespace

class ConfiguracaoTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    agent::Shell s;

    void escrever(const QString& nome, const std::string& conteudo) {
        std::ofstream(std::filesystem::path(us(tmp.filePath("data/" + nome))), std::ios::binary)
            << conteudo;
    }
    static std::string us(const QString& q) { return q.toStdString(); }
    Json ler(const char* nome) { return common::read_json_file(s.DATA / nome); }
    QDialog* abrir() {
        QDialog* d = agent::ui::_janela_config(s);
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        return d;
    }

private slots:
    void init() {
        QVERIFY(tmp.isValid());
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.filePath("data"));
        QDir().mkpath(tmp.filePath("base"));
        s.DATA = us(tmp.filePath("data"));
        s.BASE = us(tmp.filePath("base"));
        s.AGENT_CFG = s.DATA / "agent.json";
        s.set_agent(config::AgentCfg{{"intervalo", 300}, {"dias", 7}, {"fbclient", ""}});
        s.ops.carregar_clientes = [this] { return config::carregar_clientes(s.DATA, s.BASE); };
    }
    void cleanup() { fechar_mensagens(); }

    void empty_list_opens_with_the_defaults() {
        std::unique_ptr<QDialog> d(abrir());
        QCOMPARE(d->windowTitle(), "Tervane Agent — Configuração");
        QCOMPARE(d->size(), QSize(660, 640));
        const std::pair<const char*, QString> esperado[] = {
            {"nome", "cliente"},
            {"host", "localhost"},
            {"database", "C:\\Arvedo\\Dados\\DADOS.FDB"},
            {"user", "SYSDBA"},
            {"password", "masterkey"},
            {"backup_ini", ""},
            {"intervalo", "300"},
            {"fbclient", ""},
            {"cadencia", "-3,0,1,7,15"},
            {"desde", ""},
            {"waba_token", ""},
            {"waba_tmpl", "lembrete_cobranca"},
            {"waba_lang", "pt_BR"},
            {"api_headers", "{}"},
            {"api_body", R"({"to": "{{to}}", "message": "{{mensagem}}"})"},
        };
        for (const auto& [chave, valor] : esperado) QCOMPARE(campo(d.get(), chave)->text(), valor);
        QCOMPARE(campo(d.get(), "password")->echoMode(), QLineEdit::Password);
        QCOMPARE(campo(d.get(), "waba_token")->echoMode(), QLineEdit::Password);
        QVERIFY(!d->findChild<QCheckBox*>("prod")->isChecked());
        QVERIFY(!d->findChild<QCheckBox*>("ativo")->isChecked());
        QVERIFY(d->findChild<QCheckBox*>("canal_email")->isChecked());
        QVERIFY(d->findChild<QCheckBox*>("canal_whatsapp")->isChecked());
        QCOMPARE(d->findChild<QComboBox*>("modo_email")->currentText(), "vm_email");
        QCOMPARE(d->findChild<QComboBox*>("modo_whatsapp")->currentText(), "qr");
    }

    void save_data() {
        QTest::addColumn<Preparo>("preparo");
        QTest::addColumn<QString>("chave");     // dotted path inside the saved entry
        QTest::addColumn<QString>("esperado");  // compact JSON; "ausente" when removed
        const auto cad = [](const char* t) {
            return Preparo([t](QDialog* d) { texto(d, "cadencia", t); });
        };
        QTest::newRow("cadence with spaces and a trailing comma")
            << cad("7, 1,-3,") << "lembretes.cadencia"
            << "[7, 1, -3]";
        QTest::newRow("cadence with a letter") << cad("7,x,1") << "lembretes.cadencia"
                                               << "[-3, 0, 1, 7, 15]";
        QTest::newRow("empty cadence") << cad("") << "lembretes.cadencia"
                                       << "[-3, 0, 1, 7, 15]";
        QTest::newRow("both channels unchecked") << Preparo([](QDialog* d) {
            d->findChild<QCheckBox*>("canal_email")->setChecked(false);
            d->findChild<QCheckBox*>("canal_whatsapp")->setChecked(false);
        }) << "lembretes.canais"
                                                 << R"(["email"])";
        QTest::newRow("only whatsapp") << Preparo([](QDialog* d) {
            d->findChild<QCheckBox*>("canal_email")->setChecked(false);
        }) << "lembretes.canais"
                                       << R"(["whatsapp"])";
        QTest::newRow("emptied config ERP keeps its value")
            << Preparo([](QDialog* d) { texto(d, "backup_ini", "  "); }) << "backup_ini"
            << R"("C:/Arvedo/Backup.ini")";
        QTest::newRow("emptied desde removes it")
            << Preparo([](QDialog* d) { texto(d, "desde", ""); }) << "lembretes.desde"
            << "ausente";
        QTest::newRow("emptied assinatura keeps it")
            << Preparo([](QDialog* d) { texto(d, "assinatura", ""); }) << "lembretes.assinatura"
            << R"("Equipe Loja")";
        QTest::newRow("empty name") << Preparo([](QDialog* d) { texto(d, "nome", " "); }) << "nome"
                                    << R"("cliente")";
        QTest::newRow("email object rebuilt, unknown mode kept")
            << Preparo([](QDialog*) {}) << "lembretes.email"
            << R"({"modo": "smtp_proprio", "remetente_nome": "Loja", "remetente_email": "a@loja.com"})";
        QTest::newRow("whatsapp object rebuilt")
            << Preparo([](QDialog* d) {
                   d->findChild<QComboBox*>("modo_whatsapp")->setCurrentText("api");
                   texto(d, "waba_lang", "");
                   texto(d, "api_headers", R"({"X-Chave": "ção"})");
                   texto(d, "api_body", "{nao e json");
               })
            << "lembretes.whatsapp"
            << R"({"modo": "api", "waba": {"phone_id": "", "token": "", "template": "lembrete_cobranca", "lang": "pt_BR"}, "api": {"url": "", "headers": {"X-Chave": "ção"}, "body": {"to": "{{to}}", "message": "{{mensagem}}"}}})";
        QTest::newRow("reminder keys kept") << Preparo([](QDialog*) {}) << "lembretes.extra"
                                            << "1";
    }
    void save() {
        QFETCH(Preparo, preparo);
        QFETCH(QString, chave);
        QFETCH(QString, esperado);
        const std::string segunda = platform::proteger("mantida");
        QString lista_inicial = CLIENTE_COMPLETO;
        escrever("clientes.json",
                 lista_inicial.replace("@SEGUNDA@", segunda.c_str()).toStdString());
        std::unique_ptr<QDialog> d(abrir());
        preparo(d.get());
        botao(d.get(), "Salvar")->click();
        QVERIFY(!d->isVisible());
        QCOMPARE(mensagens(), QStringList{"Configuração salva."});

        const Json lista = ler("clientes.json");
        Json v = lista[0];
        for (const QString& parte : chave.split('.')) {
            if (!v.contains(parte.toStdString())) {
                v = "ausente";
                break;
            }
            v = v[parte.toStdString()];
        }
        QCOMPARE(QString::fromStdString(
                     v == "ausente" ? "ausente" : common::json_compact(v, common::Ascii::keep)),
                 esperado);
        // Kept keys where they were, new ones last; the entries after the first as stored.
        QStringList chaves;
        for (const auto& [k, _] : lista[0].items()) chaves << QString::fromStdString(k);
        QCOMPARE(chaves,
                 (QStringList{"nome", "host", "bancos", "database", "backup_ini", "especies_c6",
                              "lembretes", "emitir_desde", "prod", "user", "password"}));
        QVERIFY(lista[1] == (Json{{"nome", "Segunda"}, {"password", segunda}}));
    }

    void bad_interval_writes_the_clients_only() {
        escrever("clientes.json", R"([{"nome": "Loja"}])");
        escrever("agent.json", R"({"intervalo": 60, "dias": 3, "fbclient": ""})");
        std::unique_ptr<QDialog> d(abrir());
        QCOMPARE(campo(d.get(), "intervalo")->text(), "300");  // from the process, not the file
        texto(d.get(), "nome", "Nova");
        texto(d.get(), "intervalo", "abc");
        botao(d.get(), "Salvar")->click();
        QVERIFY(ler("clientes.json")[0]["nome"] == "Nova");
        QVERIFY(ler("agent.json")["intervalo"] == 60);
        QVERIFY(s.agent()["intervalo"] == 300);
        QVERIFY(d->isVisible());
        QVERIFY(mensagens().isEmpty());

        texto(d.get(), "intervalo", " 45 ");
        texto(d.get(), "fbclient", " /opt/fb/libfbclient.so ");
        botao(d.get(), "Salvar")->click();
        QVERIFY(ler("agent.json") ==
                (Json{{"intervalo", 45}, {"dias", 7}, {"fbclient", "/opt/fb/libfbclient.so"}}));
        QVERIFY(s.agent()["intervalo"] == 45);
    }

    void unreadable_list_opens_no_window() {
        escrever("clientes.json", "[{\"nome\": ");
        QVERIFY_THROWS_EXCEPTION(std::exception, agent::ui::_janela_config(s));
    }

    void secrets_are_stored_protected_and_read_back_in_another_process() {
        std::unique_ptr<QDialog> d(abrir());
        texto(d.get(), "password", "s3nh@-do-banco");
        texto(d.get(), "waba_token", "EAAG-token-123");
        botao(d.get(), "Salvar")->click();
        const std::string arquivo = common::read_text(s.DATA / "clientes.json");
        QVERIFY(arquivo.find("s3nh@") == std::string::npos);
        QVERIFY(arquivo.find("EAAG") == std::string::npos);
        const Json e = ler("clientes.json")[0];
        QVERIFY(platform::protegido(e["password"].get<std::string>()));
        QVERIFY(
            platform::protegido(e["lembretes"]["whatsapp"]["waba"]["token"].get<std::string>()));

        QProcess outro;
        outro.start(QCoreApplication::applicationFilePath(),
                    {"--carregar", QString::fromStdString(s.DATA.string())});
        QVERIFY(outro.waitForFinished(30000));
        QCOMPARE(outro.exitCode(), 0);
        const Json lido = common::json_parse(outro.readAllStandardOutput().toStdString());
        QVERIFY(lido[0]["password"] == "s3nh@-do-banco");
        QVERIFY(lido[0]["lembretes"]["whatsapp"]["waba"]["token"] == "EAAG-token-123");

        // Saved again without touching them: still protected, still the same secrets.
        std::unique_ptr<QDialog> d2(abrir());
        botao(d2.get(), "Salvar")->click();
        const auto de_novo = config::carregar_clientes(s.DATA, s.BASE);
        QVERIFY(de_novo[0]["password"] == "s3nh@-do-banco");
        QVERIFY(common::read_text(s.DATA / "clientes.json").find("s3nh@") == std::string::npos);
    }
};

int main(int argc, char** argv) {
    // The loader in a process of its own, as the service would run it.
    if (argc == 3 && std::string(argv[1]) == "--carregar") {
        Json lista = Json::array();
        for (auto& c : config::carregar_clientes(argv[2], argv[2])) lista.push_back(c);
        std::cout << lista.dump();
        return 0;
    }
    QApplication app(argc, argv);
    ConfiguracaoTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "configuracao_test.moc"
