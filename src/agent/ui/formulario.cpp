#include "agent/ui/formulario.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "agent/config/ajustes.h"
#include "avisos/config.h"
#include "common/unicode.h"
#include "platform/protect.h"
#include "reminders/config.h"

namespace tervane::agent::ui {
namespace {

struct Rotulo {
    const char* chave;
    const char* texto;
};
constexpr Rotulo ROTULOS[] = {
    {"nome", "Nome do cliente"},
    {"host", "Host"},
    {"database", "Base .FDB"},
    {"user", "Usuário"},
    {"password", "Senha"},
    {"backup_ini", "Config ERP (opcional)"},
    {"intervalo", "Intervalo (segundos)"},
    {"fbclient", "fbclient.dll (vazio)"},
    {"cadencia", "Cadência (dias)"},
    {"desde", "Lembrar desde"},
    {"assinatura", "Assinatura"},
    {"em_nome", "Remetente (nome)"},
    {"em_email", "Remetente (email)"},
    {"waba_phone", "WABA phone_id"},
    {"waba_token", "WABA token"},
    {"waba_tmpl", "WABA template"},
    {"waba_lang", "WABA lang"},
    {"api_url", "API url (BSP)"},
    {"api_headers", "API headers (JSON)"},
    {"api_body", "API body (JSON)"},
    {"av_email", "E-mails do lojista"},
    {"av_whatsapp", "WhatsApp do lojista"},
    {"av_hora", "Hora do resumo"},
    {"av_horas", "Alertar após (horas)"},
};

// The window's fields of the `avisos` object, by key.
struct CampoAviso {
    const char* campo;
    const char* chave;
};
constexpr CampoAviso CAMPOS_AVISOS[] = {
    {"av_email", "email"},
    {"av_whatsapp", "whatsapp"},
    {"av_hora", "resumo_hora"},
    {"av_horas", "alerta_horas"},
};

// The server is this machine: its database path can be checked here.
bool servidor_local(const std::string& host) {
    return host.empty() || host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool existe(const std::string& caminho) {
    std::error_code ec;
    return std::filesystem::exists(
        std::filesystem::path(std::u8string(caminho.begin(), caminho.end())), ec);
}

const Json BODY_PADRAO = Json{{"to", "{{to}}"}, {"message", "{{mensagem}}"}};
const std::vector<std::string> CANAIS_PADRAO = {"email", "whatsapp"};

std::string como_texto(const Json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// The key's value as entry text: the fallback when absent, empty when null.
std::string texto(const Json& obj, const char* chave, const std::string& padrao = "") {
    const auto it = obj.find(chave);
    return it == obj.end() ? padrao : como_texto(*it);
}

// A copy of an object member; empty when absent, null or not an object.
Json objeto(const Json& obj, const char* chave) {
    const auto it = obj.find(chave);
    return it != obj.end() && it->is_object() ? *it : Json::object();
}

// A list member that is present and not empty, else none.
const Json* lista(const Json& obj, const char* chave) {
    const auto it = obj.find(chave);
    return it != obj.end() && it->is_array() && !it->empty() ? &*it : nullptr;
}

std::string campo(const Formulario& f, const std::string& chave) {
    const auto it = f.campos.find(chave);
    return it == f.campos.end() ? "" : common::strip(it->second);
}

std::string protegido(const std::string& valor) {
    if (valor.empty() || platform::protegido(valor)) return valor;
    return platform::proteger(valor);
}

// A whole number with an optional sign, nothing else.
std::optional<int> inteiro(std::string_view v) {
    const size_t ini = v.starts_with('+') || v.starts_with('-') ? 1 : 0;
    if (ini == v.size()) return std::nullopt;
    for (size_t i = ini; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return std::nullopt;
    }
    if (v.starts_with('+')) v.remove_prefix(1);
    int n = 0;
    const auto [fim, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || fim != v.data() + v.size()) return std::nullopt;
    return n;
}

// The `avisos` object the fields make, over the entry's own (its other keys kept); none when
// the entry had none and the fields say nothing.
std::optional<Json> avisos_de(const Cliente& c, const Formulario& f) {
    const bool tinha = c.contains("avisos") && c["avisos"].is_object();
    if (!tinha && campo(f, "av_email").empty() && campo(f, "av_whatsapp").empty()) {
        return std::nullopt;
    }
    Json a = objeto(c, "avisos");
    Json emails = Json::array();
    for (const auto& e : _emails_lidos(campo(f, "av_email"))) emails.push_back(e);
    a["email"] = emails;
    const auto texto_ou_fora = [&](const char* chave, const std::string& v) {
        if (v.empty()) {
            a.erase(chave);
        } else {
            a[chave] = v;
        }
    };
    texto_ou_fora("whatsapp", campo(f, "av_whatsapp"));
    texto_ou_fora("resumo_hora", campo(f, "av_hora"));
    const std::string horas = campo(f, "av_horas");
    const auto n = inteiro(horas);
    if (horas.empty()) {
        a.erase("alerta_horas");
    } else if (n) {
        a["alerta_horas"] = *n;
    } else {
        a["alerta_horas"] = horas;  // refused by the check, with the reader's words
    }
    a["nada_hoje"] = f.nada_hoje;
    return a;
}

}  // namespace

const char* _rotulo(std::string_view chave) {
    for (const auto& r : ROTULOS) {
        if (chave == r.chave) return r.texto;
    }
    return "";
}

std::vector<Recusa> _verificar(const Formulario& f) {
    std::vector<Recusa> out;
    const auto falta = [&](const char* chave, const std::string& porque) {
        out.push_back({chave, fmt::format("Preencha o campo \"{}\"{}.", _rotulo(chave), porque)});
    };
    if (campo(f, "nome").empty()) falta("nome", "");
    // With the ERP's own file, what is left empty is read from it.
    const bool com_ini = !campo(f, "backup_ini").empty();
    for (const char* chave : {"host", "database", "user", "password"}) {
        if (!com_ini && campo(f, chave).empty()) {
            falta(chave,
                  fmt::format(" (ou informe a \"{}\", de onde ele é lido)", _rotulo("backup_ini")));
        }
    }
    // The connection always goes to port 3050: a port typed into the host would make a
    // server name that does not exist.
    const std::string host = campo(f, "host");
    const bool ipv6 = host.starts_with('[');  // [fe80::1], as Firebird writes one
    if (host.find_first_of(ipv6 ? "/ \t" : "/: \t") != std::string::npos) {
        out.push_back({"host", fmt::format("\"{}\": informe só o nome ou o endereço do servidor, "
                                           "sem porta (a porta é sempre 3050; veio \"{}\").",
                                           _rotulo("host"), host)});
    }
    const std::string intervalo = campo(f, "intervalo");
    const auto n = _intervalo_lido(intervalo);
    constexpr common::Faixa fi = config::FAIXA_INTERVALO;
    if (!n || *n < fi.min || *n > fi.max) {
        out.push_back(
            {"intervalo", fmt::format("\"{}\" deve ser um número inteiro de segundos, de {} a {} "
                                      "(veio \"{}\").",
                                      _rotulo("intervalo"), fi.min, fi.max, intervalo)});
    }
    // The reminder run refuses a day outside its range: better said here than every day there.
    constexpr common::Faixa fc = reminders::FAIXA_CADENCIA;
    for (const int dia : _cadencia_lida(campo(f, "cadencia"))) {
        if (dia < fc.min || dia > fc.max) {
            out.push_back({"cadencia", fmt::format("\"{}\": cada dia deve ficar entre {} e {} "
                                                   "(veio {}).",
                                                   _rotulo("cadencia"), fc.min, fc.max, dia)});
            break;
        }
    }
    const auto caminho = [&](const char* chave) {
        const std::string v = campo(f, chave);
        if (v.empty() || existe(v)) return;
        out.push_back(
            {chave, fmt::format("\"{}\": o arquivo {} não existe.", _rotulo(chave), v), true});
    };
    // A path or an alias on another server cannot be checked from here.
    const std::string base = campo(f, "database");
    if (servidor_local(campo(f, "host")) && base.find_first_of("/\\") != std::string::npos) {
        caminho("database");
    }
    // The owner's notices, refused here with the words the cycles would use, field by field.
    if (const auto a = avisos_de(Cliente::object(), f)) {
        for (const auto& [campo_av, chave] : CAMPOS_AVISOS) {
            if (!a->contains(chave)) continue;
            const Cliente so{{"nome", campo(f, "nome")}, {"avisos", {{chave, (*a)[chave]}}}};
            try {
                avisos::cfg_avisos(so);
            } catch (const std::exception& e) {
                const std::string msg = e.what();
                const std::string marca = fmt::format("avisos.{}\" ", chave);
                const auto pos = msg.find(marca);
                out.push_back(
                    {campo_av,
                     fmt::format("\"{}\" {}.", _rotulo(campo_av),
                                 pos == std::string::npos ? msg : msg.substr(pos + marca.size()))});
            }
        }
    }
    caminho("backup_ini");
    caminho("fbclient");
    return out;
}

Cliente _entrada_editada(const std::vector<Cliente>& clientes) {
    if (clientes.empty()) return Cliente{{"nome", "cliente"}, {"prod", false}};
    return clientes.front();
}

Formulario _formulario_inicial(const Cliente& c, const AgentCfg& agent) {
    const Json lemb = objeto(c, "lembretes");
    const Json wab = objeto(lemb, "whatsapp");
    const Json waba = objeto(wab, "waba");
    const Json api = objeto(wab, "api");
    const Json eml = objeto(lemb, "email");

    Formulario f;
    auto& k = f.campos;
    k["nome"] = texto(c, "nome");
    k["host"] = texto(c, "host", "localhost");
    k["database"] = texto(c, "database", "C:\\Arvedo\\Dados\\DADOS.FDB");
    k["user"] = texto(c, "user", "SYSDBA");
    k["password"] = texto(c, "password", config::ajuste("SENHA_PADRAO_BANCO"));
    k["backup_ini"] = texto(c, "backup_ini");
    k["intervalo"] = texto(agent, "intervalo", "300");
    k["fbclient"] = texto(agent, "fbclient");
    f.prod = c.value("prod", Json(false)) == Json(true);

    f.ativo = lemb.value("ativo", Json(false)) == Json(true);
    std::vector<std::string> canais = CANAIS_PADRAO;
    if (const Json* l = lista(lemb, "canais")) {
        canais.clear();
        for (const auto& v : *l) canais.push_back(como_texto(v));
    }
    f.email = std::find(canais.begin(), canais.end(), "email") != canais.end();
    f.whatsapp = std::any_of(canais.begin(), canais.end(),
                             [](const std::string& x) { return x.starts_with("whatsapp"); });
    std::string cad;
    if (const Json* l = lista(lemb, "cadencia")) {
        for (const auto& v : *l) cad += (cad.empty() ? "" : ",") + como_texto(v);
    } else {
        for (int d : CADENCIA_PADRAO) cad += (cad.empty() ? "" : ",") + std::to_string(d);
    }
    k["cadencia"] = cad;
    k["desde"] = texto(lemb, "desde");
    k["assinatura"] = texto(lemb, "assinatura");
    f.modo_email = texto(eml, "modo", "vm_email");
    k["em_nome"] = texto(eml, "remetente_nome");
    k["em_email"] = texto(eml, "remetente_email");
    f.modo_whatsapp = texto(wab, "modo", "qr");
    k["waba_phone"] = texto(waba, "phone_id");
    k["waba_token"] = texto(waba, "token");
    k["waba_tmpl"] = texto(waba, "template", "lembrete_cobranca");
    k["waba_lang"] = texto(waba, "lang", "pt_BR");
    k["api_url"] = texto(api, "url");
    const auto headers = api.find("headers");
    const bool tem_headers = headers != api.end() && !headers->is_null() && !headers->empty();
    k["api_headers"] =
        common::json_compact(tem_headers ? *headers : Json::object(), common::Ascii::keep);
    const auto body = api.find("body");
    k["api_body"] =
        common::json_compact(body != api.end() ? *body : BODY_PADRAO, common::Ascii::keep);

    const Json av = objeto(c, "avisos");
    std::string emails;
    const Json em = av.value("email", Json());
    for (const auto& v : em.is_array() ? em : Json::array({em})) {
        if (!v.is_null()) emails += (emails.empty() ? "" : ", ") + como_texto(v);
    }
    k["av_email"] = emails;
    k["av_whatsapp"] = texto(av, "whatsapp");
    k["av_hora"] = texto(av, "resumo_hora", avisos::_hora_texto(avisos::RESUMO_MINUTO_PADRAO));
    k["av_horas"] = texto(av, "alerta_horas", std::to_string(avisos::ALERTA_HORAS_PADRAO));
    f.nada_hoje = av.value("nada_hoje", Json(false)) == Json(true);
    return f;
}

Cliente _entrada_salva(const Cliente& c, const Formulario& f) {
    Cliente e = c;
    e["nome"] = campo(f, "nome");
    e["prod"] = f.prod;
    // An emptied field is not set any more: the readers then take the ERP's own file or
    // their default, never the old value.
    for (const char* chave : {"backup_ini", "host", "database", "user", "password"}) {
        const std::string v = campo(f, chave);
        if (v.empty()) {
            e.erase(chave);
        } else {
            e[chave] = v;
        }
    }
    if (e.contains("password")) e["password"] = protegido(e["password"].get<std::string>());

    Json canais = Json::array();
    if (f.email) canais.push_back("email");
    if (f.whatsapp) canais.push_back("whatsapp");
    if (canais.empty()) canais.push_back("email");

    Json lemb = objeto(c, "lembretes");
    lemb["ativo"] = f.ativo;
    lemb["canais"] = canais;
    lemb["cadencia"] = _cadencia_lida(campo(f, "cadencia"));
    const std::string desde = campo(f, "desde");
    if (desde.empty()) {
        lemb.erase("desde");
    } else {
        lemb["desde"] = desde;
    }
    const std::string assinatura = campo(f, "assinatura");
    if (assinatura.empty()) {
        lemb.erase("assinatura");
    } else {
        lemb["assinatura"] = assinatura;
    }
    // Keys the window does not show (a hand-set relay host and port) stay as they were.
    Json email = objeto(lemb, "email");
    email["modo"] = f.modo_email;
    email["remetente_nome"] = campo(f, "em_nome");
    email["remetente_email"] = campo(f, "em_email");
    lemb["email"] = email;
    Json wab = objeto(lemb, "whatsapp");
    wab["modo"] = f.modo_whatsapp;
    Json waba = objeto(wab, "waba");
    const std::string lang = campo(f, "waba_lang");
    waba["phone_id"] = campo(f, "waba_phone");
    waba["token"] = protegido(campo(f, "waba_token"));
    waba["template"] = campo(f, "waba_tmpl");
    waba["lang"] = lang.empty() ? "pt_BR" : lang;
    wab["waba"] = waba;
    Json api = objeto(wab, "api");
    api["url"] = campo(f, "api_url");
    api["headers"] = _loadjson(campo(f, "api_headers"), Json::object());
    api["body"] = _loadjson(campo(f, "api_body"), BODY_PADRAO);
    wab["api"] = api;
    lemb["whatsapp"] = wab;
    e["lembretes"] = lemb;
    if (auto a = avisos_de(c, f)) e["avisos"] = std::move(*a);
    return e;
}

std::optional<int> _intervalo_lido(std::string_view texto) {
    const std::string t = common::strip(texto);
    if (t.empty()) return config::INTERVALO_PADRAO;
    return inteiro(t);
}

std::vector<std::string> _emails_lidos(std::string_view texto) {
    std::vector<std::string> out;
    std::string atual;
    for (size_t i = 0; i <= texto.size(); ++i) {
        const char ch = i < texto.size() ? texto[i] : ',';
        if (ch == ',' || ch == ';' || ch == ' ' || ch == '\t') {
            if (!atual.empty()) out.push_back(std::move(atual));
            atual.clear();
        } else {
            atual += ch;
        }
    }
    return out;
}

std::vector<int> _cadencia_lida(std::string_view texto) {
    std::string t;
    for (char ch : texto) {
        if (ch != ' ') t += ch;
    }
    std::vector<int> dias;
    for (size_t ini = 0; ini <= t.size();) {
        size_t fim = t.find(',', ini);
        if (fim == std::string::npos) fim = t.size();
        const std::string_view peca(t.data() + ini, fim - ini);
        ini = fim + 1;
        if (peca.empty()) continue;
        const auto n = inteiro(peca);
        if (!n) return CADENCIA_PADRAO;
        dias.push_back(*n);
    }
    return dias.empty() ? CADENCIA_PADRAO : dias;
}

Json _loadjson(std::string_view texto, const Json& fallback) {
    const std::string t = common::strip(texto);
    if (t.empty()) return fallback;
    try {
        return common::json_parse(t);
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace tervane::agent::ui
