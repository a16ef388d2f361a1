#include "agent/ui/configuracao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "agent/ciclo.h"
#include "agent/config/paths.h"
#include "agent/log.h"
#include "agent/ui/aplicacao.h"
#include "agent/ui/formulario.h"
#include "agent/ui/janelas.h"
#include "common/files.h"
#include "common/unicode.h"
#include "erp/db.h"

namespace tervane::agent::ui {
namespace {

struct Janela {
    Shell& s;
    Cliente c;
    std::map<std::string, QLineEdit*> campos;
    QCheckBox *prod = nullptr, *ativo = nullptr, *email = nullptr, *whatsapp = nullptr;
    QComboBox *modo_email = nullptr, *modo_whatsapp = nullptr;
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
void linha(Janela& j, QVBoxLayout* aba, QWidget* pai, const QString& texto,
           const std::string& chave, const Formulario& f, bool mascarado = false) {
    QHBoxLayout* l = linha_vazia(aba);
    auto* entrada = new QLineEdit(qs(f.campos.at(chave)), pai);
    entrada->setObjectName(qs(chave));
    if (mascarado) {
        entrada->setEchoMode(QLineEdit::Password);
        entrada->setStyleSheet("lineedit-password-character: 42");
    }
    l->addWidget(rotulo(texto, pai));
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

QWidget* aba_erp(Janela& j, const Formulario& f) {
    auto* w = new QWidget;
    auto* aba = new QVBoxLayout(w);
    aba->setContentsMargins(0, 6, 0, 6);
    aba->setSpacing(0);  // rows keep their own padding
    nota(aba, w, "Padrões do Arvedo já preenchidos — confira, Testar conexão e Salvar.", "#0a7d3b",
         600);
    linha(j, aba, w, "Nome do cliente", "nome", f);
    linha(j, aba, w, "Host", "host", f);
    linha(j, aba, w, "Base .FDB", "database", f);
    linha(j, aba, w, "Usuário", "user", f);
    linha(j, aba, w, "Senha", "password", f, true);
    linha(j, aba, w, "Config ERP (opcional)", "backup_ini", f);
    linha(j, aba, w, "Intervalo (segundos)", "intervalo", f);
    linha(j, aba, w, "fbclient.dll (vazio)", "fbclient", f);
    j.prod = caixa(linha_vazia(aba), w, "Base de PRODUÇÃO (desmarcado = testes)", f.prod, "prod");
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
    linha(j, aba, w, "Cadência (dias)", "cadencia", f);
    linha(j, aba, w, "Lembrar desde", "desde", f);
    nota(aba, w,
         "   AAAA-MM-DD — só lembra boletos lançados a partir dessa data. Vazio = começa HOJE "
         "(ignora os antigos).",
         "#888", 610);
    linha(j, aba, w, "Assinatura", "assinatura", f);
    nota(aba, w, "— Email (via vm-email: From=loja, Reply-To=lojista) —", "#666", 610);
    j.modo_email = opcoes(aba, w, "Modo email", {"vm_email", "brevo"}, f.modo_email, "modo_email");
    linha(j, aba, w, "Remetente (nome)", "em_nome", f);
    linha(j, aba, w, "Remetente (email)", "em_email", f);
    nota(aba, w, "— WhatsApp —  qr=gateway QR · waba=Meta oficial · api=BSP terceiro", "#666", 610);
    j.modo_whatsapp =
        opcoes(aba, w, "Modo WhatsApp", {"qr", "waba", "api"}, f.modo_whatsapp, "modo_whatsapp");
    linha(j, aba, w, "WABA phone_id", "waba_phone", f);
    linha(j, aba, w, "WABA token", "waba_token", f, true);
    linha(j, aba, w, "WABA template", "waba_tmpl", f);
    linha(j, aba, w, "WABA lang", "waba_lang", f);
    linha(j, aba, w, "API url (BSP)", "api_url", f);
    linha(j, aba, w, "API headers (JSON)", "api_headers", f);
    linha(j, aba, w, "API body (JSON)", "api_body", f);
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
    return f;
}

// The entries after the first, as stored (protected values stay protected); the window does
// not show them, and a save must not lose them.
std::vector<Json> restantes(const Shell& s) {
    for (const auto& pasta : {s.DATA, s.BASE}) {
        const fs::path arquivo = pasta / "clientes.json";
        std::error_code ec;
        if (pasta.empty() || !fs::exists(arquivo, ec)) continue;
        try {
            const Json doc = common::read_json_file(arquivo);
            if (doc.is_array() && doc.size() > 1) return {doc.begin() + 1, doc.end()};
        } catch (const std::exception&) {
        }
        return {};
    }
    return {};
}

// Both files in their order; false when the save stopped and the window stays open.
bool salvar(const Janela& j) {
    const Formulario f = lido(j);
    Json lista = Json::array();
    try {
        lista.push_back(_entrada_salva(j.c, f));
        for (auto& r : restantes(j.s)) lista.push_back(std::move(r));
        common::write_file(j.s.DATA / "clientes.json", common::json_indent(lista));
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] ") + e.what());
        return false;
    }
    const auto intervalo = _intervalo_lido(f.campos.at("intervalo"));
    if (!intervalo) return false;
    config::AgentCfg agent = j.s.agent();
    agent["intervalo"] = *intervalo;
    agent["fbclient"] = common::strip(f.campos.at("fbclient"));
    j.s.set_agent(agent);
    if (!config::packaged_build() && !agent["fbclient"].get<std::string>().empty()) {
        erp::set_fbclient(config::fbclient_do_processo(agent));
    }
    try {
        config::_save_agent_cfg(j.s.AGENT_CFG, agent);
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] ") + e.what());
        return false;
    }
    return true;
}

QPushButton* botao(QHBoxLayout* l, QWidget* pai, const QString& texto) {
    auto* b = new QPushButton(texto, pai);
    b->setMinimumWidth(largura_chars(b, 14) + 16);
    b->setAutoDefault(false);
    l->addWidget(b);
    return b;
}

}  // namespace

QDialog* _janela_config(Shell& s) {
    auto j = std::make_shared<Janela>(Janela{s, _entrada_editada(s.ops.carregar_clientes()), {}});
    const Formulario f = _formulario_inicial(j->c, s.agent());

    auto* dlg = new QDialog;
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle("Tervane Agent — Configuração");
    dlg->resize(660, 640);
    auto* layout = new QVBoxLayout(dlg);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* abas = new QTabWidget(dlg);
    abas->addTab(aba_erp(*j, f), "Conexão ERP");
    abas->addTab(aba_lembretes(*j, f), "Lembretes de cobrança");
    layout->addWidget(abas, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    QPushButton* salvar_b = botao(botoes, dlg, "Salvar");
    QPushButton* testar_b = botao(botoes, dlg, "Testar (dry-run)");
    salvar_b->setDefault(true);  // Enter in a field saves, as the button does
    botoes->addStretch();
    layout->addLayout(botoes);

    QObject::connect(salvar_b, &QPushButton::clicked, dlg, [dlg, j] {
        if (!salvar(*j)) return;
        mensagem("Configuração salva.");
        dlg->close();
    });
    QObject::connect(testar_b, &QPushButton::clicked, dlg, [&s] {
        std::thread([&s] { _rodar(s, true); }).detach();
        mensagem("Teste (dry-run) disparado. Veja em 'Ver log'.");
    });
    dlg->show();
    j->campos.at("nome")->setFocus();
    return dlg;
}

void _abrir_config(Shell& s) {
    try {
        _janela_config(s);
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] configuracao: ") + e.what());
    }
}

int modo_config(Shell& s) {
    Aplicacao app(true);
    try {
        _janela_config(s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const int status = app.exec();
    // A dry cycle started from the window ends with the process.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tervane::agent::ui
