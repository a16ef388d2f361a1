#include "agent/ui/configuracao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "agent/ciclo.h"
#include "agent/config/confianca.h"
#include "agent/config/paths.h"
#include "agent/log.h"
#include "agent/teste_conexao.h"
#include "agent/ui/aplicacao.h"
#include "agent/ui/formulario.h"
#include "agent/ui/janelas.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/unicode.h"
#include "erp/db.h"
#include "platform/direitos.h"
#include "platform/elevacao.h"

namespace tervane::agent::ui {
namespace {

constexpr int LARGURA = 660;
constexpr int ALTURA = 640;
// What a window frame and a task bar may take beyond the available area.
constexpr int MOLDURA_W = 16;
constexpr int MOLDURA_H = 48;

struct Janela {
    Janela(Shell& shell, Cliente entrada) : s(shell), c(std::move(entrada)) {}
    Shell& s;
    Cliente c;
    QDialog* dlg = nullptr;
    QTabWidget* abas = nullptr;
    std::map<std::string, QLineEdit*> campos;
    QCheckBox *prod = nullptr, *ativo = nullptr, *email = nullptr, *whatsapp = nullptr,
              *nada_hoje = nullptr;
    QComboBox *modo_email = nullptr, *modo_whatsapp = nullptr;
    QPushButton* testar_conexao = nullptr;
};

QHBoxLayout* linha_vazia(QVBoxLayout* aba) {
    auto* l = new QHBoxLayout;
    l->setContentsMargins(10, 3, 10, 3);
    aba->addLayout(l);
    return l;
}

QLabel* rotulo(const QString& texto, QWidget* pai) {
    auto* r = new QLabel(texto, pai);
    r->setFixedWidth(std::max(largura_chars(r, 20), r->sizeHint().width()));
    return r;
}

// A field row: the label, then the entry over the rest of the line.
void linha(Janela& j, QVBoxLayout* aba, QWidget* pai, const std::string& chave, const Formulario& f,
           bool mascarado = false) {
    QHBoxLayout* l = linha_vazia(aba);
    auto* entrada = new QLineEdit(qs(f.campos.at(chave)), pai);
    entrada->setObjectName(qs(chave));
    if (mascarado) {
        entrada->setEchoMode(QLineEdit::Password);
        entrada->setStyleSheet("lineedit-password-character: 42");
    }
    l->addWidget(rotulo(_rotulo(chave), pai));
    l->addWidget(entrada, 1);
    j.campos[chave] = entrada;
}

QLabel* nota(QVBoxLayout* aba, QWidget* pai, const QString& texto, const char* cor, int largura) {
    auto* n = new QLabel(texto, pai);
    n->setStyleSheet(QString("color: %1").arg(cor));
    n->setWordWrap(true);
    // A wrapping label asks for little width; give it its line, up to the wrap width.
    const int w = std::min(largura, n->fontMetrics().horizontalAdvance(texto) + 8);
    n->setFixedSize(w, n->heightForWidth(w));
    n->setAlignment(Qt::AlignLeft);
    QHBoxLayout* l = linha_vazia(aba);
    l->addWidget(n);
    l->addStretch();
    return n;
}

QCheckBox* caixa(QBoxLayout* l, QWidget* pai, const QString& texto, bool marcada,
                 const char* nome) {
    auto* c = new QCheckBox(texto, pai);
    c->setObjectName(nome);
    c->setChecked(marcada);
    l->addWidget(c);
    return c;
}

// An option menu that shows, and keeps, a value that is not one of its choices.
QComboBox* opcoes(QVBoxLayout* aba, QWidget* pai, const QString& texto, const QStringList& escolhas,
                  const std::string& valor, const char* nome) {
    QHBoxLayout* l = linha_vazia(aba);
    auto* menu = new QComboBox(pai);
    menu->setObjectName(nome);
    menu->addItems(escolhas);
    if (!escolhas.contains(qs(valor))) menu->addItem(qs(valor));
    menu->setCurrentText(qs(valor));
    l->addWidget(rotulo(texto, pai));
    l->addWidget(menu);
    l->addStretch();
    return menu;
}

// A tab's rows scroll when the screen is too small for them.
QScrollArea* rolavel(QWidget* conteudo) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(conteudo);
    return area;
}

QPushButton* botao(QHBoxLayout* l, QWidget* pai, const QString& texto) {
    auto* b = new QPushButton(texto, pai);
    b->setMinimumWidth(largura_chars(b, 14) + 16);
    b->setAutoDefault(false);
    l->addWidget(b);
    return b;
}

QWidget* aba_erp(Janela& j, const Formulario& f) {
    auto* w = new QWidget;
    auto* aba = new QVBoxLayout(w);
    aba->setContentsMargins(0, 6, 0, 6);
    aba->setSpacing(0);  // rows keep their own padding
    nota(aba, w, "Padrões do Arvedo já preenchidos — confira, Testar conexão e Salvar.", "#0a7d3b",
         600);
    linha(j, aba, w, "nome", f);
    linha(j, aba, w, "host", f);
    linha(j, aba, w, "database", f);
    linha(j, aba, w, "user", f);
    linha(j, aba, w, "password", f, true);
    linha(j, aba, w, "backup_ini", f);
    linha(j, aba, w, "intervalo", f);
    linha(j, aba, w, "fbclient", f);
    j.prod = caixa(linha_vazia(aba), w, "Base de PRODUÇÃO (desmarcado = testes)", f.prod, "prod");
    QHBoxLayout* teste = linha_vazia(aba);
    j.testar_conexao = botao(teste, w, "Testar conexão");
    teste->addStretch();
    aba->addStretch();
    return w;
}

QWidget* aba_lembretes(Janela& j, const Formulario& f) {
    auto* w = new QWidget;
    auto* aba = new QVBoxLayout(w);
    aba->setContentsMargins(0, 6, 0, 6);
    aba->setSpacing(0);  // rows keep their own padding
    j.ativo = caixa(linha_vazia(aba), w, "Ativar lembretes de cobrança", f.ativo, "ativo");
    QHBoxLayout* canais = linha_vazia(aba);
    canais->addWidget(new QLabel("Canais:", w));
    canais->addSpacing(6);
    j.email = caixa(canais, w, "Email", f.email, "canal_email");
    j.whatsapp = caixa(canais, w, "WhatsApp", f.whatsapp, "canal_whatsapp");
    canais->addStretch();
    linha(j, aba, w, "cadencia", f);
    linha(j, aba, w, "desde", f);
    nota(aba, w,
         "   AAAA-MM-DD — só lembra boletos lançados a partir dessa data. Vazio = começa HOJE "
         "(ignora os antigos).",
         "#888", 610);
    linha(j, aba, w, "assinatura", f);
    nota(aba, w, "— Email (via vm-email: From=loja, Reply-To=lojista) —", "#666", 610);
    j.modo_email = opcoes(aba, w, "Modo email", {"vm_email", "brevo"}, f.modo_email, "modo_email");
    linha(j, aba, w, "em_nome", f);
    linha(j, aba, w, "em_email", f);
    nota(aba, w, "— WhatsApp —  qr=gateway QR · waba=Meta oficial · api=BSP terceiro", "#666", 610);
    j.modo_whatsapp =
        opcoes(aba, w, "Modo WhatsApp", {"qr", "waba", "api"}, f.modo_whatsapp, "modo_whatsapp");
    linha(j, aba, w, "waba_phone", f);
    linha(j, aba, w, "waba_token", f, true);
    linha(j, aba, w, "waba_tmpl", f);
    linha(j, aba, w, "waba_lang", f);
    linha(j, aba, w, "api_url", f);
    linha(j, aba, w, "api_headers", f);
    linha(j, aba, w, "api_body", f);
    aba->addStretch();
    return w;
}

QWidget* aba_avisos(Janela& j, const Formulario& f) {
    auto* w = new QWidget;
    auto* aba = new QVBoxLayout(w);
    aba->setContentsMargins(0, 6, 0, 6);
    aba->setSpacing(0);  // rows keep their own padding
    nota(aba, w,
         "O lojista recebe o resumo do dia e um alerta quando algo falha há mais tempo que o "
         "limite, pelo email e pelo WhatsApp configurados nos lembretes.",
         "#666", 610);
    linha(j, aba, w, "av_email", f);
    nota(aba, w, "   Um ou mais, separados por vírgula. Vazio = sem avisos por email.", "#888",
         610);
    linha(j, aba, w, "av_whatsapp", f);
    nota(aba, w, "   DDD e número, ex. 11987654321. Vazio = sem avisos por WhatsApp.", "#888", 610);
    linha(j, aba, w, "av_hora", f);
    nota(aba, w, "   HH:MM, nos dias úteis.", "#888", 610);
    linha(j, aba, w, "av_horas", f);
    j.nada_hoje =
        caixa(linha_vazia(aba), w, "Enviar o resumo mesmo num dia sem nada (\"nada hoje\")",
              f.nada_hoje, "nada_hoje");
    aba->addStretch();
    return w;
}

Formulario lido(const Janela& j) {
    Formulario f;
    for (const auto& [chave, entrada] : j.campos) f.campos[chave] = us(entrada->text());
    f.prod = j.prod->isChecked();
    f.ativo = j.ativo->isChecked();
    f.email = j.email->isChecked();
    f.whatsapp = j.whatsapp->isChecked();
    f.modo_email = us(j.modo_email->currentText());
    f.modo_whatsapp = us(j.modo_whatsapp->currentText());
    f.nada_hoje = j.nada_hoje->isChecked();
    return f;
}

// The entries after the first, as stored (protected values stay protected); the window does
// not show them, and a save must not lose them: a list that cannot be read throws.
std::vector<Json> restantes(const Shell& s) {
    const auto arquivo = _lista_clientes(s);
    if (!arquivo) return {};
    Json doc;
    try {
        doc = common::read_json_file(*arquivo);
    } catch (const common::ErroJson& e) {
        throw std::runtime_error(fmt::format("{}: {}", common::utf8_name(*arquivo), e.what()));
    }
    if (!doc.is_array()) {
        throw std::runtime_error(
            fmt::format("{}: deve conter uma lista de clientes", common::utf8_name(*arquivo)));
    }
    if (doc.size() <= 1) return {};
    return {doc.begin() + 1, doc.end()};
}

// The field made visible, on its tab, ready to be corrected.
void focar(const Janela& j, const std::string& chave) {
    QLineEdit* e = j.campos.at(chave);
    for (int i = 0; i < j.abas->count(); ++i) {
        if (j.abas->widget(i)->isAncestorOf(e)) j.abas->setCurrentIndex(i);
    }
    e->setFocus();
    e->selectAll();
}

// Both files in their order, after the checks; the window says what stopped it.
void salvar(Janela& j, bool caminhos_aceitos) {
    if (!platform::pode_restringir_escrita()) {
        perguntar(
            "Só um administrador pode salvar a configuração: ela diz ao serviço que biblioteca, "
            "servidores e senhas usar. Nada foi gravado.\n\nAbrir a configuração como "
            "administrador?",
            j.dlg, [&s = j.s] { _abrir_config_elevada(s); }, {});
        return;
    }
    const Formulario f = lido(j);
    const auto recusas = _verificar(f);
    for (const auto& r : recusas) {
        if (r.confirmavel) continue;
        aviso(qs(r.mensagem), j.dlg);
        focar(j, r.campo);
        return;
    }
    if (!recusas.empty() && !caminhos_aceitos) {
        std::string texto;
        for (const auto& r : recusas) texto += r.mensagem + "\n";
        texto += "\nSalvar assim mesmo? (a unidade ou o servidor pode não estar acessível agora)";
        const std::string primeiro = recusas.front().campo;
        perguntar(
            qs(texto), j.dlg, [&j] { salvar(j, true); }, [&j, primeiro] { focar(j, primeiro); });
        return;
    }
    const auto intervalo = _intervalo_lido(f.campos.at("intervalo"));
    Json lista = Json::array();
    try {
        const std::vector<Json> resto = restantes(j.s);
        lista.push_back(_entrada_salva(j.c, f));
        for (const auto& r : resto) lista.push_back(r);
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] configuracao: ") + e.what());
        aviso(qs(fmt::format("Não foi possível ler a lista de clientes atual, e gravar por cima "
                             "dela perderia os outros clientes. Nada foi gravado.\n\n{}",
                             e.what())),
              j.dlg);
        return;
    }
    config::AgentCfg agent = j.s.agent();
    agent["intervalo"] = *intervalo;
    agent["fbclient"] = common::strip(f.campos.at("fbclient"));
    try {
        config::gravar_configuracao(j.s.DATA / "clientes.json", common::json_indent(lista));
        config::_save_agent_cfg(j.s.AGENT_CFG, agent);
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] configuracao: ") + e.what());
        aviso(qs(fmt::format("Não foi possível gravar a configuração: {}", e.what())), j.dlg);
        return;
    }
    j.s.set_agent(agent);
    if (!config::packaged_build() && !agent["fbclient"].get<std::string>().empty()) {
        erp::set_fbclient(config::fbclient_do_processo(agent));
    }
    mensagem("Configuração salva.");
    j.dlg->close();
}

// The typed values, not the saved ones, off the window thread.
void testar_conexao(const Janela& j) {
    const Formulario f = lido(j);
    Cliente cli = _entrada_salva(j.c, f);
    const std::string senha = common::strip(f.campos.at("password"));
    if (!senha.empty()) cli["password"] = senha;
    config::AgentCfg agent = j.s.agent();
    agent["fbclient"] = common::strip(f.campos.at("fbclient"));
    const fs::path lib = config::fbclient_do_processo(agent);
    QPointer<QPushButton> b = j.testar_conexao;
    QPointer<QDialog> dlg = j.dlg;
    b->setEnabled(false);
    b->setText("Testando…");
    std::thread([cli, lib, b, dlg] {
        const TesteConexao r = _testar_conexao(cli, lib);
        na_gui([r, b, dlg] {
            if (!dlg || !b) return;
            b->setEnabled(true);
            b->setText("Testar conexão");
            b->setFocus();  // disabled meanwhile, it had lost it
            if (r.ok) {
                mensagem(qs(r.texto), dlg);
            } else {
                aviso(qs(r.texto), dlg);
            }
        });
    }).detach();
}

}  // namespace

QSize _tamanho_inicial(QSize pedido, const QRect& disponivel) {
    return {std::min(pedido.width(), disponivel.width() - MOLDURA_W),
            std::min(pedido.height(), disponivel.height() - MOLDURA_H)};
}

std::optional<fs::path> _lista_clientes(const Shell& s) {
    for (const auto& pasta : {s.DATA, s.BASE}) {
        std::error_code ec;
        if (!pasta.empty() && fs::exists(pasta / "clientes.json", ec)) {
            return pasta / "clientes.json";
        }
    }
    return std::nullopt;
}

QDialog* _janela_config(Shell& s) {
    auto j = std::make_shared<Janela>(s, _entrada_editada(s.ops.carregar_clientes()));
    const Formulario f = _formulario_inicial(j->c, s.agent());

    auto* dlg = new QDialog;
    j->dlg = dlg;
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle("Tervane Agent — Configuração");
    dlg->resize(_tamanho_inicial({LARGURA, ALTURA}, dlg->screen()->availableGeometry()));
    auto* layout = new QVBoxLayout(dlg);
    layout->setContentsMargins(8, 6, 8, 6);
    j->abas = new QTabWidget(dlg);
    j->abas->addTab(rolavel(aba_erp(*j, f)), "Conexão ERP");
    j->abas->addTab(rolavel(aba_lembretes(*j, f)), "Lembretes de cobrança");
    j->abas->addTab(rolavel(aba_avisos(*j, f)), "Avisos ao lojista");
    layout->addWidget(j->abas, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    QPushButton* salvar_b = botao(botoes, dlg, "Salvar");
    QPushButton* testar_b = botao(botoes, dlg, "Testar (dry-run)");
    salvar_b->setDefault(true);  // Enter in a field saves, as the button does
    botoes->addStretch();
    layout->addLayout(botoes);

    QObject::connect(salvar_b, &QPushButton::clicked, dlg, [j] { salvar(*j, false); });
    QObject::connect(testar_b, &QPushButton::clicked, dlg, [&s] {
        std::thread([&s] { _rodar(s, true); }).detach();
        mensagem("Teste (dry-run) disparado. Veja em 'Ver log'.");
    });
    QObject::connect(j->testar_conexao, &QPushButton::clicked, dlg, [j] { testar_conexao(*j); });
    dlg->show();
    j->campos.at("nome")->setFocus();
    return dlg;
}

void _abrir_config(Shell& s, const std::function<void(const std::string&)>& recusado) {
    try {
        _janela_config(s);
        return;
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] configuracao: ") + e.what());
        const auto arquivo = _lista_clientes(s);
        const std::string erro = e.what();
        if (!arquivo) {
            aviso(qs(erro));
            if (recusado) recusado(erro);
            return;
        }
        // The broken file stays, under a name of its own, for whoever wants to mend it.
        const fs::path guardado = fs::path(*arquivo).replace_filename(
            fmt::format("clientes.json.com-erro-{}",
                        common::format_time(common::local_now(), "%Y%m%d-%H%M%S")));
        // The loader's message names the file already.
        const std::string pergunta = fmt::format(
            "Não foi possível ler a lista de clientes:\n{}\n\nComeçar uma configuração nova? O "
            "arquivo atual fica guardado como {}.",
            erro, common::utf8_name(guardado.filename()));
        const auto nova = [&s, arquivo = *arquivo, guardado, recusado] {
            try {
                fs::rename(arquivo, guardado);
                _janela_config(s);
            } catch (const std::exception& e2) {
                log_info(std::string("[ERRO] configuracao: ") + e2.what());
                aviso(qs(fmt::format("Não foi possível guardar {}: {}", common::utf8_name(arquivo),
                                     e2.what())));
                if (recusado) recusado(e2.what());
            }
        };
        perguntar(qs(pergunta), nullptr, nova, [recusado, erro] {
            if (recusado) recusado(erro);
        });
    }
}

void _abrir_config_elevada(const Shell& s) {
    std::thread([exe = _exe_path(s)] {
        try {
            platform::iniciar_elevado(exe, {"--config"});
        } catch (const std::exception& e) {
            const QString texto = "Configurações… não abriu: " + qs(e.what()) + ".";
            na_gui([texto] { aviso(texto); });
        }
    }).detach();
}

int modo_config(Shell& s) {
    Aplicacao app(true);
    _abrir_config(s, [](const std::string& erro) {
        std::fprintf(stderr, "%s\n", erro.c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    });
    const int status = app.exec();
    // A dry cycle started from the window ends with the process.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tervane::agent::ui
