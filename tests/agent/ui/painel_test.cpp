// The service panel: the service state from sc and systemd, the elevated commands, the log
// tail, the summary notification rules, the dry test and the menu.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <optional>

#include "agent/estado.h"
#include "agent/ui/icone.h"
#include "agent/ui/painel.h"
#include "common/output.h"
#include "erp/db.h"
#include "platform/destacado.h"
#include "platform/processo.h"
#include "platform/servico.h"

using namespace tervane;
using namespace agent::ui;
using platform::AcaoServico;
using platform::EstadoServico;

namespace {

void gravar(const QString& arquivo, const std::string& conteudo) {
    std::ofstream(arquivo.toStdString(), std::ios::binary) << conteudo;
}

std::string linhas(const char* prefixo, int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += prefixo + std::to_string(i) + "\n";
    return out;
}

// The bytes this process has read so far, where the system counts them (Linux).
std::optional<long long> bytes_lidos() {
    std::ifstream io("/proc/self/io");
    for (std::string chave; io >> chave;) {
        long long n = 0;
        io >> n;
        if (chave == "rchar:") return n;
    }
    return std::nullopt;
}

}  // namespace

class PainelTest : public QObject {
    Q_OBJECT

private slots:
    void status_from_sc_data() {
        QTest::addColumn<QString>("saida");
        QTest::addColumn<QString>("status");
        const auto sc = [](const char* estado) {
            return QString(
                       "\r\nSERVICE_NAME: TervaneAgent \r\n        TYPE               : 10  "
                       "WIN32_OWN_PROCESS  \r\n        STATE              : %1\r\n")
                .arg(estado);
        };
        QTest::newRow("running") << sc("4  RUNNING") << "Em execução";
        QTest::newRow("start pending") << sc("2  START_PENDING") << "Iniciando…";
        QTest::newRow("stop pending") << sc("3  STOP_PENDING") << "Parando…";
        QTest::newRow("stopped") << sc("1  STOPPED") << "Parado";
        QTest::newRow("missing")
            << "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\nThe specified "
               "service does not exist as an installed service.\r\n"
            << "não instalado";
    }
    void status_from_sc() {
        QFETCH(QString, saida);
        QFETCH(QString, status);
        QCOMPARE(texto_estado(platform::estado_de_sc(saida.toStdString())), status);
    }

    void status_from_systemd_data() {
        QTest::addColumn<QString>("saida");
        QTest::addColumn<QString>("status");
        QTest::newRow("active") << "LoadState=loaded\nActiveState=active\n"
                                << "Em execução";
        QTest::newRow("reloading") << "LoadState=loaded\nActiveState=reloading\n"
                                   << "Em execução";
        QTest::newRow("activating") << "LoadState=loaded\nActiveState=activating\n"
                                    << "Iniciando…";
        QTest::newRow("deactivating") << "LoadState=loaded\nActiveState=deactivating\n"
                                      << "Parando…";
        QTest::newRow("inactive") << "LoadState=loaded\nActiveState=inactive\n"
                                  << "Parado";
        QTest::newRow("failed") << "ActiveState=failed\nLoadState=loaded\n"
                                << "Parado";
        QTest::newRow("no unit") << "LoadState=not-found\nActiveState=inactive\n"
                                 << "não instalado";
    }
    void status_from_systemd() {
        QFETCH(QString, saida);
        QFETCH(QString, status);
        QCOMPARE(texto_estado(platform::estado_de_systemd(saida.toStdString())), status);
    }

    void windows_actions_go_through_nssm_or_net() {
        QTemporaryDir dir;
        const std::filesystem::path pasta = dir.path().toStdString();
        const struct {
            AcaoServico acao;
            const char* parametros;
        } net[] = {
            {AcaoServico::start, "/c net start TervaneAgent"},
            {AcaoServico::stop, "/c net stop TervaneAgent"},
            {AcaoServico::restart, "/c net stop TervaneAgent & net start TervaneAgent"},
        };
        for (const auto& c : net) {
            const auto cmd = platform::comando_servico_win(c.acao, pasta);
            QCOMPARE(cmd.arquivo, std::filesystem::path("cmd.exe"));
            QCOMPARE(cmd.parametros, std::string(c.parametros));
        }
        gravar(dir.filePath("nssm.exe"), "MZ");
        const auto cmd = platform::comando_servico_win(AcaoServico::restart, pasta);
        QCOMPARE(cmd.arquivo, pasta / "nssm.exe");
        QCOMPARE(cmd.parametros, std::string("restart TervaneAgent"));
    }

    void log_tail_keeps_the_last_500_lines_of_each_file() {
        QTemporaryDir dir;
        const std::filesystem::path data = dir.path().toStdString();
        QCOMPARE(_ler_logs(data), "(sem log ainda — o serviço ainda não escreveu nada)");
        // Every start of the program creates its log file: empty, it is no log yet.
        gravar(dir.filePath("tervane_agent.log"), "");
        QCOMPARE(_ler_logs(data), "(sem log ainda — o serviço ainda não escreveu nada)");

        gravar(dir.filePath("servico_saida.log"), "saida 1\r\nsaida \xff 2\n");
        QCOMPARE(_ler_logs(data), "===== servico_saida.log =====\nsaida 1\nsaida \uFFFD 2");

        gravar(dir.filePath("tervane_agent.log"), linhas("linha ", 1200));
        const QStringList l = _ler_logs(data).split('\n');
        QCOMPARE(l.size(), 1 + 500 + 3);
        QCOMPARE(l[0], "===== tervane_agent.log =====");
        QCOMPARE(l[1], "linha 701");
        QCOMPARE(l[500], "linha 1200");
        QCOMPARE(l[501], "===== servico_saida.log =====");
    }

    void log_tail_reads_only_the_end_of_a_rotated_log() {
        QTemporaryDir dir;
        const std::filesystem::path data = dir.path().toStdString();
        const std::string pontos(80, '.');
        std::string velho;
        int n = 0;
        while (velho.size() < (20u << 20)) velho += "velho " + std::to_string(++n) + pontos + "\n";
        gravar(dir.filePath("tervane_agent.1.log"), velho);
        gravar(dir.filePath("tervane_agent.log"), linhas("novo ", 120));
        const auto antes = bytes_lidos();
        const QStringList l = _ler_logs(data).split('\n');
        const auto depois = bytes_lidos();
        QCOMPARE(l.size(), 1 + 380 + 1 + 120);
        QCOMPARE(l[0], "===== tervane_agent.1.log =====");
        QCOMPARE(l[1], QString("velho %1").arg(n - 379) + pontos.c_str());
        QCOMPARE(l[380], QString("velho %1").arg(n) + pontos.c_str());
        QCOMPARE(l[381], "===== tervane_agent.log =====");
        QCOMPARE(l[382], "novo 1");
        QCOMPARE(l.last(), "novo 120");
        if (antes && depois) QVERIFY2(*depois - *antes < (1 << 20), "read more than the end");
    }

    void summary_is_announced_once_when_new() {
        QTemporaryDir dir;
        const std::filesystem::path arquivo = dir.filePath("lembretes_resumo.txt").toStdString();
        QCOMPARE(_ler_resumo(arquivo), std::nullopt);
        VigiaResumo v;
        v.inicio(_ler_resumo(arquivo));
        QCOMPARE(v.novo(_ler_resumo(arquivo)), std::nullopt);  // no file: nothing

        gravar(QString::fromStdString(arquivo.string()), "  ontem: 3 enviados\n");
        VigiaResumo ja_havia;
        ja_havia.inicio(_ler_resumo(arquivo));
        QCOMPARE(ja_havia.novo(_ler_resumo(arquivo)), std::nullopt);  // present at start

        const std::string longo = "hoje: " + std::string(300, 'x') + " ç";
        gravar(QString::fromStdString(arquivo.string()), longo);
        const auto aviso = ja_havia.novo(_ler_resumo(arquivo));
        QVERIFY(aviso);
        QCOMPARE(QString::fromStdString(*aviso).size(), 220);
        QCOMPARE(*aviso, longo.substr(0, 220));
        QCOMPARE(ja_havia.novo(_ler_resumo(arquivo)), std::nullopt);  // the same text again
        gravar(QString::fromStdString(arquivo.string()), "   \n");
        QCOMPARE(ja_havia.novo(_ler_resumo(arquivo)), std::nullopt);  // empty
    }

    void a_certificate_warning_turns_the_running_service_amber() {
        QTemporaryDir dir;
        const std::filesystem::path data = dir.path().toStdString();
        QVERIFY(_ler_avisos(data).empty());
        gravar(dir.filePath(agent::AVISOS_FILE),
               "certificado da conta 0001 vence em 10 dias (04/01/2027)\n\n"
               "certificado da conta 0002 vence em 3 dias (28/12/2026)\n");
        QCOMPARE(_ler_avisos(data), (std::vector<std::string>{
                                        "certificado da conta 0001 vence em 10 dias (04/01/2027)",
                                        "certificado da conta 0002 vence em 3 dias (28/12/2026)"}));
        const QString rodando = texto_estado(platform::EstadoServico::executando);
        QCOMPARE(_pcor(rodando, true), AMBAR);
        QCOMPARE(_pcor(rodando, false), VERDE);
        QCOMPARE(_pcor(texto_estado(platform::EstadoServico::parado), true), VERMELHO);
    }

    void the_summary_points_to_the_newest_reasons_file() {
        QTemporaryDir dir;
        const std::filesystem::path data = dir.path().toStdString();
        QCOMPARE(_motivos_recentes(data), std::nullopt);
        const auto pasta = data / "lembretes_motivos";
        std::filesystem::create_directories(pasta);
        gravar(QString::fromStdString((pasta / "motivos_Loja_A_2027-03-04.csv").string()), "a");
        gravar(QString::fromStdString((pasta / "notas.csv").string()), "x");
        gravar(QString::fromStdString((pasta / "motivos_Loja_B_2027-03-05.csv").string()), "b");
        std::filesystem::last_write_time(
            pasta / "motivos_Loja_A_2027-03-04.csv",
            std::filesystem::last_write_time(pasta / "motivos_Loja_B_2027-03-05.csv") -
                std::chrono::seconds(10));
        std::filesystem::last_write_time(
            pasta / "notas.csv",
            std::filesystem::last_write_time(pasta / "motivos_Loja_B_2027-03-05.csv") +
                std::chrono::seconds(10));
        QCOMPARE(_motivos_recentes(data), pasta / "motivos_Loja_B_2027-03-05.csv");
    }

    void dry_test_captures_the_output_and_names_a_failing_client() {
        agent::Shell s;
        s.ops.carregar_clientes = [] { return std::vector<config::Cliente>{}; };
        QCOMPARE(_painel_testar(s), "Nenhum cliente configurado (clientes.json).");

        std::vector<std::string> chamadas;
        s.ops.carregar_clientes = [] {
            return std::vector<config::Cliente>{{{"nome", "A"}}, {{"nome", "B"}}, {{"nome", "C"}}};
        };
        s.ops.cmd_emitir = [&](const config::Cliente& c, bool dry) {
            chamadas.push_back("emitir " + agent::_nome(c) + (dry ? " dry" : ""));
            common::say("[EMITIR][" + agent::_nome(c) + "] nada");
            if (agent::_nome(c) == "B") throw std::runtime_error("banco fora");
        };
        s.ops.cmd_conciliar = [&](const config::Cliente& c, bool dry, int dias, int) {
            chamadas.push_back("conciliar " + agent::_nome(c) + (dry ? " dry " : " ") +
                               std::to_string(dias));
        };
        QCOMPARE(_painel_testar(s),
                 "[EMITIR][A] nada\n[EMITIR][B] nada\n[ERRO][B] banco fora\n[EMITIR][C] nada");
        QCOMPARE(chamadas,
                 (std::vector<std::string>{"emitir A dry", "conciliar A dry 7", "emitir B dry",
                                           "emitir C dry", "conciliar C dry 7"}));

        s.ops.carregar_clientes = []() -> std::vector<config::Cliente> {
            throw std::runtime_error("clientes.json: parse error");
        };
        QCOMPARE(_painel_testar(s), "\n[ERRO] clientes.json: parse error");

        // The ERP client's failure as its one short line, under the client's name.
        s.ops.cmd_emitir = [](const config::Cliente&, bool) {
            throw erp::ErroConexao("ERP não responde (10.0.0.9:3050)", "Unable to complete\n-x");
        };
        s.ops.carregar_clientes = [] { return std::vector<config::Cliente>{{{"nome", "A"}}}; };
        QCOMPARE(_painel_testar(s), "[ERRO][A] ERP não responde (10.0.0.9:3050)");

        s.ops.cmd_emitir = [](const config::Cliente&, bool) {};
        s.ops.cmd_conciliar = [](const config::Cliente&, bool, int, int) {};
        QCOMPARE(_painel_testar(s), "(dry-run sem saída)");

        // Then what the owner's summary would say now, of the same clients.
        s.ops.resumos_agora = [](const std::vector<config::Cliente>& clientes) {
            return "===== resumo: " + agent::_nome(clientes.at(0)) + " =====\nnada hoje\n\n";
        };
        QCOMPARE(_painel_testar(s), "===== resumo: A =====\nnada hoje");
    }

    void menu_in_its_order() {
        QMenu menu;
        QStringList feitas;
        const auto anota = [&feitas](const char* n) { return [&feitas, n] { feitas << n; }; };
        _painel_menu(
            menu, "Parando…",
            {anota("log"), anota("config"), anota("teste"), anota("lembretes"), anota("backlog"),
             anota("reiniciar"), anota("iniciar"), anota("parar"), anota("sair")});
        QStringList textos;
        for (QAction* a : menu.actions()) {
            textos << (a->isSeparator() ? "---" : a->text());
            if (!a->isSeparator() && a->isEnabled()) a->trigger();
        }
        QCOMPARE(textos,
                 (QStringList{
                     "Serviço: Parando…", "---", "Ver log", "Configurações…", "Testar (dry-run)",
                     "---", "Enviar lembretes agora", "Enviar antigos (backlog)", "---",
                     "Rodar ciclo agora (reinicia o serviço)", "Iniciar serviço", "Parar serviço",
                     "---", "Sair (fecha só o ícone; serviço continua)"}));
        QVERIFY(!menu.actions()[0]->isEnabled());
        QCOMPARE(feitas, (QStringList{"log", "config", "teste", "lembretes", "backlog", "reiniciar",
                                      "iniciar", "parar", "sair"}));
    }
};

QTEST_MAIN(PainelTest)
#include "painel_test.moc"
