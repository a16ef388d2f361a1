// The configuration window: its initial values and what a save writes, through the widgets.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>

#include <QElapsedTimer>

#include "agent/config/ajustes.h"
#include "agent/config/clientes.h"
#include "agent/ui/configuracao.h"
#include "avisos/config.h"
#include "billing/emitir.h"
#include "common/files.h"
#include "erp/db.h"
#include "notify/email_env.h"
#include "platform/direitos.h"
#include "platform/protect.h"
#include "reminders/config.h"
#include "reminders/email.h"
#ifdef TERVANE_ERP_LOCAL
#include <boost/asio.hpp>

#include "banco_teste.h"
#endif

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

QMessageBox* caixa_visivel() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible()) return m;
    }
    return nullptr;
}

// Answers the open question as a person would, with a click on the button.
void responder(QMessageBox::StandardButton b) {
    QMessageBox* m = caixa_visivel();
    if (!m || !m->button(b)) qFatal("sem pergunta aberta");
    m->button(b)->click();
}

// Salvar, saying yes to paths that are not on this machine (the defaults are Windows paths).
void salvar_aceitando(QDialog* d, const char* caminho = nullptr) {
    botao(d, "Salvar")->click();
    if (QMessageBox* m = caixa_visivel(); m && m->icon() == QMessageBox::Question) {
        if (caminho) QVERIFY(m->text().contains(caminho));
        responder(QMessageBox::Yes);
    }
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
    // The reminder run's reader; a refusal fails the test, not the whole run.
    static reminders::LembretesCfg lembretes(const config::Cliente& c) {
        try {
            return reminders::cfg_lembretes(c);
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
            return Json::object();
        }
    }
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
        QTest::newRow("emptied config ERP removes it")
            << Preparo([](QDialog* d) { texto(d, "backup_ini", "  "); }) << "backup_ini"
            << "ausente";
        QTest::newRow("emptied host removes it, the ERP file then gives it")
            << Preparo([](QDialog* d) { texto(d, "host", ""); }) << "host"
            << "ausente";
        QTest::newRow("emptied desde removes it")
            << Preparo([](QDialog* d) { texto(d, "desde", ""); }) << "lembretes.desde"
            << "ausente";
        QTest::newRow("emptied assinatura removes it")
            << Preparo([](QDialog* d) { texto(d, "assinatura", ""); }) << "lembretes.assinatura"
            << "ausente";
        QTest::newRow("email object: the hand-set relay and an unknown mode kept")
            << Preparo([](QDialog*) {}) << "lembretes.email"
            << R"({"modo": "smtp_proprio", "host": "smtp.loja", "porta": 587, "remetente_nome": "Loja", "remetente_email": "a@loja.com"})";
        QTest::newRow("emptied sender stored empty")
            << Preparo([](QDialog* d) { texto(d, "em_email", " "); })
            << "lembretes.email.remetente_email"
            << R"("")";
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
        // Its ERP file is not on this machine: saved because the user says so.
        salvar_aceitando(d.get(), "C:/Arvedo/Backup.ini não existe");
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
        QStringList ordem{"nome",       "host",        "bancos",    "database",
                          "backup_ini", "especies_c6", "lembretes", "emitir_desde",
                          "prod",       "user",        "password"};
        if (esperado == "ausente") ordem.removeAll(chave);
        QCOMPARE(chaves, ordem);
        QVERIFY(lista[1] == (Json{{"nome", "Segunda"}, {"password", segunda}}));
    }

    // A refused save: one message naming the field, the field focused, nothing written.
    void refused_save_data() {
        QTest::addColumn<Preparo>("preparo");
        QTest::addColumn<QString>("foco");
        QTest::addColumn<QString>("mensagem");
        const auto campo_ = [](const char* chave, const char* t) {
            return Preparo([chave, t](QDialog* d) { texto(d, chave, t); });
        };
        const QString intervalo =
            "\"Intervalo (segundos)\" deve ser um número inteiro de segundos, de 1 a 86400 "
            "(veio \"%1\").";
        QTest::newRow("letters in the interval")
            << campo_("intervalo", "5 min") << "intervalo" << intervalo.arg("5 min");
        QTest::newRow("interval zero")
            << campo_("intervalo", "0") << "intervalo" << intervalo.arg("0");
        QTest::newRow("interval over a day")
            << campo_("intervalo", "86401") << "intervalo" << intervalo.arg("86401");
        QTest::newRow("a cadence day beyond ten years")
            << campo_("cadencia", "-3,0,4000") << "cadencia"
            << "\"Cadência (dias)\": cada dia deve ficar entre -3650 e 3650 (veio 4000).";
        QTest::newRow("empty name") << campo_("nome", "  ") << "nome"
                                    << "Preencha o campo \"Nome do cliente\".";
        const QString sem_ini =
            "Preencha o campo \"%1\" (ou informe a \"Config ERP (opcional)\", de onde ele é lido).";
        QTest::newRow("empty host") << campo_("host", "") << "host" << sem_ini.arg("Host");
        QTest::newRow("a port in the host")
            << campo_("host", "10.0.0.5:3051") << "host"
            << "\"Host\": informe só o nome ou o endereço do servidor, sem porta (a porta é "
               "sempre 3050; veio \"10.0.0.5:3051\").";
        QTest::newRow("empty database")
            << campo_("database", " ") << "database" << sem_ini.arg("Base .FDB");
        QTest::newRow("empty password")
            << campo_("password", "") << "password" << sem_ini.arg("Senha");
        QTest::newRow("an owner's address that is not one")
            << campo_("av_email", "dono@loja.com, dono arroba loja") << "av_email"
            << "\"E-mails do lojista\" tem um e-mail inválido: 'dono'.";
        QTest::newRow("an owner's WhatsApp without area code")
            << campo_("av_whatsapp", "98765-4321") << "av_whatsapp"
            << "\"WhatsApp do lojista\" deve ter DDD e número (10 a 13 dígitos), veio "
               "'98765-4321'.";
        QTest::newRow("a summary hour past midnight")
            << Preparo([](QDialog* d) {
                   texto(d, "av_email", "dono@loja.com");
                   texto(d, "av_hora", "24:00");
               })
            << "av_hora"
            << "\"Hora do resumo\" deve ser uma hora HH:MM (00:00 a 23:59), veio \"24:00\".";
        QTest::newRow("an alert threshold of none")
            << Preparo([](QDialog* d) {
                   texto(d, "av_email", "dono@loja.com");
                   texto(d, "av_horas", "0");
               })
            << "av_horas"
            << "\"Alertar após (horas)\" deve ser um numero inteiro de 1 a 720, veio 0.";
        QTest::newRow("first of several: the name") << Preparo([](QDialog* d) {
            texto(d, "nome", "");
            texto(d, "intervalo", "x");
        }) << "nome"
                                                    << "Preencha o campo \"Nome do cliente\".";
    }
    void refused_save() {
        QFETCH(Preparo, preparo);
        QFETCH(QString, foco);
        QFETCH(QString, mensagem);
        const std::string clientes = R"([{"nome": "Loja", "host": "h", "database": "D:/x.fdb",
          "user": "u", "password": "p"}, {"nome": "Outra"}])";
        const std::string agente = R"({"intervalo": 60, "dias": 3, "fbclient": ""})";
        escrever("clientes.json", clientes);
        escrever("agent.json", agente);
        std::unique_ptr<QDialog> d(abrir());
        d->activateWindow();
        auto* abas = d->findChild<QTabWidget*>();
        QLineEdit* errado = campo(d.get(), foco.toUtf8().constData());
        // Start on the other tab: the refusal brings the field's own tab forward.
        abas->setCurrentIndex(abas->widget(0)->isAncestorOf(errado) ? 1 : 0);
        preparo(d.get());
        botao(d.get(), "Salvar")->click();
        QCOMPARE(mensagens(), QStringList{mensagem});
        QCOMPARE(caixa_visivel()->icon(), QMessageBox::Warning);
        QVERIFY(d->isVisible());
        QVERIFY(abas->currentWidget()->isAncestorOf(errado));
        QCOMPARE(d->focusWidget(), errado);
        QCOMPARE(common::read_text(s.DATA / "clientes.json"), clientes);
        QCOMPARE(common::read_text(s.DATA / "agent.json"), agente);
        QVERIFY(s.agent()["intervalo"] == 300);
    }

    void good_interval_and_library_are_saved() {
        escrever("clientes.json", R"([{"nome": "Loja"}])");
        const QString lib = tmp.filePath("libfbclient.so");
        escrever("../libfbclient.so", "");
        std::unique_ptr<QDialog> d(abrir());
        texto(d.get(), "intervalo", " 45 ");
        texto(d.get(), "fbclient", " " + lib + " ");
        salvar_aceitando(d.get(), "DADOS.FDB");
        QCOMPARE(mensagens(), QStringList{"Configuração salva."});
        QVERIFY(ler("agent.json") ==
                (Json{{"intervalo", 45}, {"dias", 7}, {"fbclient", lib.toStdString()}}));
        QVERIFY(s.agent()["intervalo"] == 45);
    }

    // Paths that are not there now: the user may still save them, or go back and fix them.
    void missing_paths_are_offered_to_save_anyway() {
        const std::string clientes = R"([{"nome": "Loja"}])";
        escrever("clientes.json", clientes);
        std::unique_ptr<QDialog> d(abrir());
        texto(d.get(), "host", "127.0.0.1");
        texto(d.get(), "database", "/nao/existe/DADOS.FDB");
        texto(d.get(), "backup_ini", "/nao/existe/Backup.ini");
        texto(d.get(), "fbclient", "/nao/existe/libfbclient.so");
        botao(d.get(), "Salvar")->click();
        QCOMPARE(
            mensagens(),
            QStringList{"\"Base .FDB\": o arquivo /nao/existe/DADOS.FDB não existe.\n"
                        "\"Config ERP (opcional)\": o arquivo /nao/existe/Backup.ini não "
                        "existe.\n\"fbclient.dll (vazio)\": o arquivo /nao/existe/libfbclient.so "
                        "não existe.\n\nSalvar assim mesmo? (a unidade ou o servidor pode não "
                        "estar acessível agora)"});
        QCOMPARE(caixa_visivel()->icon(), QMessageBox::Question);
        responder(QMessageBox::No);
        QVERIFY(d->isVisible());
        QCOMPARE(common::read_text(s.DATA / "clientes.json"), clientes);
        QVERIFY(!std::filesystem::exists(s.DATA / "agent.json"));
        QCOMPARE(d->focusWidget(), campo(d.get(), "database"));
        fechar_mensagens();

        // On another server the database path cannot be checked from here.
        texto(d.get(), "host", "erp.loja.lan");
        texto(d.get(), "fbclient", "");
        botao(d.get(), "Salvar")->click();
        QCOMPARE(mensagens().size(), 1);
        QVERIFY(!mensagens()[0].contains("Base .FDB"));
        responder(QMessageBox::Yes);
        QCOMPARE(mensagens(), QStringList{"Configuração salva."});
        QVERIFY(ler("clientes.json")[0]["backup_ini"] == "/nao/existe/Backup.ini");
        QVERIFY(ler("clientes.json")[0]["database"] == "/nao/existe/DADOS.FDB");
    }

    // The other clients live only in the file: a save over a file that cannot be read now
    // would lose them.
    void save_over_an_unreadable_list_writes_nothing() {
        escrever("clientes.json", R"([{"nome": "Loja", "host": "h", "database": "D:/x.fdb"},
          {"nome": "Outra"}])");
        std::unique_ptr<QDialog> d(abrir());
        const std::string quebrado = R"([{"nome": "Loja"}, {"nome": )";
        escrever("clientes.json", quebrado);
        botao(d.get(), "Salvar")->click();
        QCOMPARE(mensagens().size(), 1);
        QVERIFY(mensagens()[0].startsWith(
            "Não foi possível ler a lista de clientes atual, e gravar por cima dela perderia os "
            "outros clientes. Nada foi gravado."));
        QVERIFY(mensagens()[0].contains("clientes.json"));
        QVERIFY(d->isVisible());
        QCOMPARE(common::read_text(s.DATA / "clientes.json"), quebrado);
        QVERIFY(!std::filesystem::exists(s.DATA / "agent.json"));
    }

    // Whatever the folder hands down (here every right to every account), the saved settings
    // are the administrators' alone, as the service takes them.
    void saved_settings_are_for_the_administrators_only() {
        const char* arquivos[] = {"clientes.json", "agent.json"};
        escrever("clientes.json", R"([{"nome": "Loja"}])");
        escrever("agent.json", R"({"intervalo": 60})");
        for (const char* n : arquivos) {
            std::filesystem::permissions(s.DATA / n, std::filesystem::perms::all);
        }
        std::unique_ptr<QDialog> d(abrir());
        salvar_aceitando(d.get(), "DADOS.FDB");
        QCOMPARE(mensagens(), QStringList{"Configuração salva."});
        for (const char* n : arquivos) {
            const auto lido = platform::ler_com_direitos(s.DATA / n);
            QVERIFY2(lido.escritores.empty(), n);
        }
    }

    // Without administrator rights (another account than root; an administrator not elevated)
    // the window says so and writes nothing.
    void without_administrator_rights_nothing_is_written() {
        if (platform::pode_restringir_escrita())
            QSKIP("este processo tem direitos de administrador");
        const std::string clientes = R"([{"nome": "Loja"}])";
        escrever("clientes.json", clientes);
        std::unique_ptr<QDialog> d(abrir());
        texto(d.get(), "nome", "Outra");
        botao(d.get(), "Salvar")->click();
        QCOMPARE(mensagens(),
                 QStringList{"Só um administrador pode salvar a configuração: ela diz ao serviço "
                             "que biblioteca, servidores e senhas usar. Nada foi gravado.\n\n"
                             "Abrir a configuração como administrador?"});
        QCOMPARE(caixa_visivel()->icon(), QMessageBox::Question);
        responder(QMessageBox::No);
        QVERIFY(d->isVisible());
        QCOMPARE(common::read_text(s.DATA / "clientes.json"), clientes);
        QVERIFY(!std::filesystem::exists(s.DATA / "agent.json"));
    }

    void broken_list_is_put_aside_for_a_new_configuration() {
        const std::string quebrado = "[{\"nome\": ";
        escrever("clientes.json", quebrado);
        std::optional<std::string> recusa;
        const auto anota = [&recusa](const std::string& e) { recusa = e; };
        agent::ui::_abrir_config(s, anota);
        QCOMPARE(mensagens().size(), 1);
        QVERIFY(mensagens()[0].startsWith(
            "Não foi possível ler a lista de clientes:\n" +
            QString::fromStdString((s.DATA / "clientes.json").string()) + ": "));
        QVERIFY(
            mensagens()[0].contains("Começar uma configuração nova? O arquivo atual fica "
                                    "guardado como clientes.json.com-erro-"));
        responder(QMessageBox::No);
        QVERIFY(recusa && recusa->find("parse_error") != std::string::npos);
        QCOMPARE(common::read_text(s.DATA / "clientes.json"), quebrado);

        recusa.reset();
        agent::ui::_abrir_config(s, anota);
        responder(QMessageBox::Yes);
        QVERIFY(!recusa);
        QVERIFY(!std::filesystem::exists(s.DATA / "clientes.json"));
        QStringList guardados = QDir(tmp.filePath("data")).entryList({"clientes.json.com-erro-*"});
        QCOMPARE(guardados.size(), 1);
        QCOMPARE(common::read_text(s.DATA / guardados[0].toStdString()), quebrado);
        QDialog* janela = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowTitle() == "Tervane Agent — Configuração" && w->isVisible()) {
                janela = qobject_cast<QDialog*>(w);
            }
        }
        QVERIFY(janela);
        QCOMPARE(campo(janela, "nome")->text(), "cliente");
        janela->close();
    }

    // The values as typed, not the saved ones, against a real ERP database; nothing is saved.
    void connection_test_reports_what_the_cycles_would_use() {
#ifndef TERVANE_ERP_LOCAL
        QSKIP("no Firebird server beside this build");
#else
        const erp::teste::BancoTeste banco;
        banco.isql(R"(
          insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (1, 'Loja');
          insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (2, 'Filial');
          insert into TB_CONTA_BANCARIA values (1, 'C6-0001', 'C6', '336', 'S');
          insert into TB_CONTA_BANCARIA values (1, 'C6-0003', 'C6', '336', 'N');
          insert into TB_CONTA_BANCARIA values (1, 'C6-0004', 'C6', '336', 'S');
          insert into TB_CONTA_BANCARIA values (2, 'INTER-0002', 'Inter', '077', 'S');
          insert into TB_BOLETO_CONF (BOLC_EMPRESA, BOLC_CONTA, BOLC_CLIENT_ID) values (1, 'C6-0001', 'id-1');
          insert into TB_BOLETO_CONF (BOLC_EMPRESA, BOLC_CONTA, BOLC_CLIENT_ID) values (2, 'INTER-0002', 'id-2');
        )");
        const std::string clientes =
            R"([{"nome": "Loja", "host": "10.9.9.9", "database": "X", "bancos": ["336", "077"]}])";
        escrever("clientes.json", clientes);
        std::unique_ptr<QDialog> d(abrir());
        const auto testar = [&](const std::function<void()>& preparo) {
            fechar_mensagens();
            texto(d.get(), "host", "127.0.0.1");
            texto(d.get(), "database", QString::fromStdString(banco.path()));
            texto(d.get(), "user", "SYSDBA");
            texto(d.get(), "password", QString::fromStdString(erp::teste::senha_sysdba()));
            texto(d.get(), "fbclient", "");
            preparo();
            QPushButton* b = botao(d.get(), "Testar conexão");
            b->click();
            QVERIFY(!b->isEnabled());
            QCOMPARE(b->text(), "Testando…");
            QTRY_VERIFY_WITH_TIMEOUT(caixa_visivel(), (erp::ESPERA_CONEXAO + 5) * 1000);
            QCOMPARE(b->text(), "Testar conexão");
            QVERIFY(b->isEnabled());
        };
        testar([] {});
        QCOMPARE(mensagens(), QStringList{"Conexão ok: 2 empresas, contas C6-0001 (C6), C6-0004 "
                                          "(C6, sem credenciais da API), INTER-0002 (Inter)."});
        QCOMPARE(caixa_visivel()->icon(), QMessageBox::Information);

        const struct {
            const char* campo;
            QString valor;
            QString mensagem;
        } falhas[] = {
            {"password", "errada", "usuário ou senha do ERP recusados (SYSDBA)"},
            {"database", "/tmp/tervane-erp/nao-existe.fdb",
             "banco do ERP não encontrado no servidor: /tmp/tervane-erp/nao-existe.fdb"},
            {"host", "127.0.0.2", "servidor do ERP fora do ar ou inacessível (127.0.0.2:3050)"},
            {"fbclient", "/nao/existe/libfbclient.so",
             "biblioteca cliente do Firebird ausente ou inválida (/nao/existe/libfbclient.so)"},
        };
        for (const auto& f : falhas) {
            testar([&] { texto(d.get(), f.campo, f.valor); });
            QCOMPARE(mensagens(), QStringList{"Falha na conexão com o ERP: " + f.mensagem});
            QCOMPARE(caixa_visivel()->icon(), QMessageBox::Warning);
        }

        // A host that takes the connection and never answers: the window stays responsive and
        // the answer comes within the bound. The port is always 3050, so the address is this
        // run's own: other checkouts' runs on the machine may hold one.
        const unsigned n = std::random_device{}();
        const std::string mudo_host =
            "127.4." + std::to_string((n >> 8) & 0xff) + "." + std::to_string(1 + n % 254);
        boost::asio::io_context io;
        const boost::asio::ip::tcp::acceptor mudo(io,
                                                  {boost::asio::ip::make_address(mudo_host), 3050});
        QElapsedTimer relogio;
        relogio.start();
        testar([&] { texto(d.get(), "host", QString::fromStdString(mudo_host)); });
        QVERIFY(relogio.elapsed() < (erp::ESPERA_CONEXAO + 5) * 1000);
        QCOMPARE(mensagens(),
                 QStringList{QString::fromStdString(
                     "Falha na conexão com o ERP: ERP não responde (" + mudo_host + ":3050)")});
        QCOMPARE(common::read_text(s.DATA / "clientes.json"), clientes);
        QVERIFY(!std::filesystem::exists(s.DATA / "agent.json"));
#endif
    }

    // What the window saves, read back by each program's own reader from the files: the cycles
    // (client list, connection, agent.json), the reminder run and the notifiers.
    void round_trip_of_every_field() {
        escrever("../Backup.ini", "Host=outro\nUserName=OUTRO\n");
        escrever("../libfbclient.so", "");
        const std::string ini = tmp.filePath("Backup.ini").toStdString();
        const std::string lib = tmp.filePath("libfbclient.so").toStdString();
        const std::string env =
            "SMTP_HOST=smtp.loja\nSMTP_PORT=587\nSMTP_USER=u\nSMTP_PASS=p\n"
            "SMTP_FROM=cobranca@loja.com.br\n";
        escrever("email.env", env);
        const std::string filial = platform::proteger("senha-da-filial");
        escrever("clientes.json", R"([{"nome": "Loja", "bancos": ["336", "077"],
          "lembretes": {"email": {"host": "relay.loja", "porta": 2526},
                        "whatsapp": {"waba": {"versao": "v19.0"}}, "extra": {"a": 1}},
          "emitir_desde": "2024-06-01"}, {"nome": "Filial", "password": ")" +
                                      filial + R"("}])");
        escrever("agent.json", R"({"intervalo": 60, "dias": 3, "fbclient": "", "outro": true})");
        s.set_agent(config::_load_agent_cfg(s.AGENT_CFG));  // as the process read it at start

        std::unique_ptr<QDialog> d(abrir());
        const std::pair<const char*, QString> campos[] = {
            {"nome", "Loja Centro"},
            {"host", "erp.loja.lan"},
            {"database", "D:\\Arvedo\\Dados\\LOJA.FDB"},
            {"user", "LOJA"},
            {"password", "s3nha"},
            {"backup_ini", QString::fromStdString(ini)},
            {"intervalo", "120"},
            {"fbclient", QString::fromStdString(lib)},
            {"cadencia", "7, -5,0"},
            {"desde", "2025-02-01"},
            {"assinatura", "Equipe Centro"},
            {"em_nome", "Loja Centro"},
            {"em_email", "cobranca@loja.com.br"},
            {"waba_phone", "5531999"},
            {"waba_token", "EAAG-x"},
            {"waba_tmpl", "cobranca_v2"},
            {"waba_lang", "pt_PT"},
            {"api_url", "https://bsp.example/send"},
            {"api_headers", R"({"Authorization": "Bearer k"})"},
            {"api_body", R"({"to": "{{to}}", "text": "{{mensagem}}"})"},
        };
        for (const auto& [chave, valor] : campos) texto(d.get(), chave, valor);
        d->findChild<QCheckBox*>("prod")->setChecked(true);
        d->findChild<QCheckBox*>("ativo")->setChecked(true);
        d->findChild<QComboBox*>("modo_email")->setCurrentText("brevo");
        d->findChild<QComboBox*>("modo_whatsapp")->setCurrentText("waba");
        botao(d.get(), "Salvar")->click();
        QCOMPARE(mensagens(), QStringList{"Configuração salva."});

        // The cycles.
        const auto lista = config::carregar_clientes(s.DATA, s.BASE);
        QCOMPARE(lista.size(), size_t{2});
        const config::Cliente& c = lista[0];
        QVERIFY(erp::conexao_cliente(c) ==
                (erp::Conexao{"erp.loja.lan", "D:\\Arvedo\\Dados\\LOJA.FDB", "LOJA", "s3nha"}));
        QVERIFY(c["nome"] == "Loja Centro");
        QVERIFY(c["backup_ini"] == ini);
        QVERIFY(config::_booleano(c, "prod", false));
        QCOMPARE(billing::bancos_do_cliente(c), (std::vector<std::string>{"336", "077"}));
        QVERIFY(c["emitir_desde"] == "2024-06-01");
        QVERIFY(lista[1] == (Json{{"nome", "Filial"}, {"password", "senha-da-filial"}}));
        const config::AgentCfg agente = config::_load_agent_cfg(s.AGENT_CFG);
        QCOMPARE(config::intervalo_de(agente), 120);
        QCOMPARE(config::dias_de(agente), 3);
        QCOMPARE(config::fbclient_override(false, "/sistema/libfbclient.so", agente),
                 std::filesystem::path(lib));
        QVERIFY(agente["outro"] == true);

        // The reminder run.
        reminders::LembretesCfg cfg = lembretes(c);
        QVERIFY(cfg["ativo"] == true);
        QVERIFY(cfg["canais"] == Json::array({"email", "whatsapp"}));
        QCOMPARE(reminders::marco_inicio(c, cfg, s.DATA), (common::Date{2025, 2, 1}));
        QVERIFY(cfg["assinatura"] == "Equipe Centro");
        QVERIFY(cfg["extra"] == (Json{{"a", 1}}));
        const Json email = reminders::_email_cfg(cfg);
        QVERIFY(email["modo"] == "brevo");
        QVERIFY(email["host"] == "relay.loja");  // hand-set, not shown by the window
        QVERIFY(email["porta"] == 2526);
        const auto remetente = reminders::_remetente(cfg, nullptr, std::nullopt);
        QCOMPARE(remetente.nome, std::string("Loja Centro"));
        QCOMPARE(remetente.email, std::string("cobranca@loja.com.br"));
        QVERIFY(cfg["whatsapp"]["modo"] == "waba");
        QVERIFY(cfg["whatsapp"]["waba"] == (Json{{"versao", "v19.0"},
                                                 {"phone_id", "5531999"},
                                                 {"token", "EAAG-x"},
                                                 {"template", "cobranca_v2"},
                                                 {"lang", "pt_PT"}}));
        QVERIFY(cfg["whatsapp"]["api"] ==
                (Json{{"url", "https://bsp.example/send"},
                      {"headers", {{"Authorization", "Bearer k"}}},
                      {"body", {{"to", "{{to}}"}, {"text", "{{mensagem}}"}}}}));
        // The notifiers' own settings are not the window's: untouched.
        QCOMPARE(common::read_text(s.DATA / "email.env"), env);
        QCOMPARE(notify::smtp::smtp_cfg(s.DATA).at("SMTP_HOST"), std::string("smtp.loja"));
        // The cadence last: whole days as the window writes them (0 and up are unsigned in the
        // JSON reader).
        QCOMPARE(reminders::cadencia(cfg), (std::vector<int>{-5, 0, 7}));
    }

    // The owner's notices: shown as stored, saved as the cycles read them, shown again.
    void owner_notices_are_saved_and_read_back() {
        escrever("clientes.json", R"([{"nome": "Loja", "host": "h", "database": "D:/x.fdb",
          "user": "u", "password": "p",
          "avisos": {"email": ["a@loja.com"], "resumo_hora": "17:30", "extra": 1}}])");
        std::unique_ptr<QDialog> d(abrir());
        QCOMPARE(campo(d.get(), "av_email")->text(), QString("a@loja.com"));
        QCOMPARE(campo(d.get(), "av_whatsapp")->text(), QString());
        QCOMPARE(campo(d.get(), "av_hora")->text(), QString("17:30"));
        QCOMPARE(campo(d.get(), "av_horas")->text(), QString("2"));
        QVERIFY(!d->findChild<QCheckBox*>("nada_hoje")->isChecked());
        texto(d.get(), "av_email", "dono@loja.com; gerente@loja.com ");
        texto(d.get(), "av_whatsapp", "(31) 98765-4321");
        texto(d.get(), "av_hora", "18:45");
        texto(d.get(), "av_horas", "4");
        d->findChild<QCheckBox*>("nada_hoje")->setChecked(true);
        salvar_aceitando(d.get());
        QCOMPARE(mensagens(), QStringList{"Configuração salva."});
        fechar_mensagens();

        const auto lista = config::carregar_clientes(s.DATA, s.BASE);
        const auto cfg = avisos::cfg_avisos(lista.at(0));
        QVERIFY(cfg.has_value());
        QCOMPARE(cfg->email, (std::vector<std::string>{"dono@loja.com", "gerente@loja.com"}));
        QCOMPARE(cfg->whatsapp, std::string("31987654321"));
        QCOMPARE(cfg->resumo_minuto, 18 * 60 + 45);
        QCOMPARE(cfg->alerta_horas, 4);
        QVERIFY(cfg->nada_hoje);
        QVERIFY(lista[0]["avisos"]["extra"] == 1);  // a key the window does not show stays

        std::unique_ptr<QDialog> de_novo(abrir());
        QCOMPARE(campo(de_novo.get(), "av_email")->text(),
                 QString("dono@loja.com, gerente@loja.com"));
        QCOMPARE(campo(de_novo.get(), "av_whatsapp")->text(), QString("(31) 98765-4321"));
        QCOMPARE(campo(de_novo.get(), "av_hora")->text(), QString("18:45"));
        QCOMPARE(campo(de_novo.get(), "av_horas")->text(), QString("4"));
        QVERIFY(de_novo->findChild<QCheckBox*>("nada_hoje")->isChecked());
    }

    // A first configuration with every field left as the window fills it.
    void round_trip_of_the_defaults() {
        std::unique_ptr<QDialog> d(abrir());
        salvar_aceitando(d.get(), "DADOS.FDB");
        QCOMPARE(mensagens(), QStringList{"Configuração salva."});
        const auto lista = config::carregar_clientes(s.DATA, s.BASE);
        QCOMPARE(lista.size(), size_t{1});
        const config::Cliente& c = lista[0];
        QVERIFY(erp::conexao_cliente(c) ==
                (erp::Conexao{"localhost", "C:\\Arvedo\\Dados\\DADOS.FDB", "SYSDBA", "masterkey"}));
        QVERIFY(c["nome"] == "cliente");
        QVERIFY(!config::_booleano(c, "prod", true));
        QCOMPARE(billing::bancos_do_cliente(c), std::vector<std::string>{"336"});
        const config::AgentCfg agente = config::_load_agent_cfg(s.AGENT_CFG);
        QCOMPARE(config::intervalo_de(agente), 300);
        QCOMPARE(config::dias_de(agente), 7);
        QCOMPARE(config::fbclient_override(false, "/sistema/libfbclient.so", agente),
                 std::filesystem::path("/sistema/libfbclient.so"));

        reminders::LembretesCfg cfg = lembretes(c);
        QVERIFY(cfg["ativo"] == false);
        QVERIFY(cfg["canais"] == Json::array({"email", "whatsapp"}));
        QVERIFY(!c["lembretes"].contains("desde"));
        QVERIFY(cfg["assinatura"] == config::ajuste("ASSINATURA"));
        const Json email = reminders::_email_cfg(cfg);
        QVERIFY(email["modo"] == "vm_email");
        QVERIFY(email["host"] == config::ajuste("RELAY_HOST"));
        QVERIFY(email["porta"] == reminders::PORTA_RELAY);
        QCOMPARE(reminders::_remetente(cfg, nullptr, std::nullopt).email,
                 config::ajuste("RELAY_REMETENTE"));
        QVERIFY(cfg["whatsapp"]["modo"] == "qr");
        QVERIFY(cfg["whatsapp"]["waba"]["template"] == "lembrete_cobranca");
        QVERIFY(cfg["whatsapp"]["waba"]["lang"] == "pt_BR");
        QVERIFY(cfg["whatsapp"]["api"]["headers"] == Json::object());
        QVERIFY(cfg["whatsapp"]["api"]["body"] ==
                (Json{{"to", "{{to}}"}, {"message", "{{mensagem}}"}}));
        QCOMPARE(reminders::cadencia(cfg), (std::vector<int>{-3, 0, 1, 7, 15}));
    }

    void window_fits_the_screen_data() {
        QTest::addColumn<QRect>("tela");
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("room enough") << QRect(0, 0, 1366, 728) << QSize(660, 640);
        // 1366x768 at 125 % and 150 %, a 40-pixel task bar.
        QTest::newRow("125 %") << QRect(0, 0, 1093, 582) << QSize(660, 534);
        QTest::newRow("150 %") << QRect(0, 0, 911, 485) << QSize(660, 437);
    }
    void window_fits_the_screen() {
        QFETCH(QRect, tela);
        QFETCH(QSize, tamanho);
        QCOMPARE(agent::ui::_tamanho_inicial({660, 640}, tela), tamanho);
    }

    void unreadable_list_opens_no_window() {
        escrever("clientes.json", "[{\"nome\": ");
        QVERIFY_THROWS_EXCEPTION(std::exception, agent::ui::_janela_config(s));
    }

    void secrets_are_stored_protected_and_read_back_in_another_process() {
        std::unique_ptr<QDialog> d(abrir());
        texto(d.get(), "password", "s3nh@-do-banco");
        texto(d.get(), "waba_token", "EAAG-token-123");
        salvar_aceitando(d.get());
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
        salvar_aceitando(d2.get());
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
    // A 1366x768 screen, where the window opens at its full size; offscreen's own is 800x600.
    QTemporaryDir tela;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString arquivo = tela.filePath("tela.json");
        std::ofstream(arquivo.toStdString())
            << R"({"screens": [{"name": "tela", "x": 0, "y": 0, "width": 1366, "height": 768,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + arquivo).toUtf8());
    }
    QApplication app(argc, argv);
    ConfiguracaoTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "configuracao_test.moc"
