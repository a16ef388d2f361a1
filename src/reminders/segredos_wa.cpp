#include "reminders/segredos_wa.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/unicode.h"
#include "notify/mime.h"

namespace tervane::reminders {
namespace {

using common::Json;

constexpr std::array<std::string_view, 12> NOMES_CREDENCIAL = {
    "key",  "token", "secret", "senha", "chave", "segredo",
    "pass", "pwd",   "auth",   "sig",   "cred",  "bearer"};

bool nome_de_credencial(std::string_view nome) {
    const std::string n = common::lower(nome);
    return std::any_of(NOMES_CREDENCIAL.begin(), NOMES_CREDENCIAL.end(),
                       [&](std::string_view k) { return n.find(k) != std::string::npos; });
}

bool letra(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool digito(char c) {
    return c >= '0' && c <= '9';
}
bool de_chave(char c) {
    return letra(c) || digito(c) || std::string_view("._~+/=:-%").find(c) != std::string_view::npos;
}

struct Coleta {
    std::vector<std::string> segredos;

    void junta(std::string s) {
        s = common::strip(s);
        if (!s.empty() && std::find(segredos.begin(), segredos.end(), s) == segredos.end()) {
            segredos.push_back(std::move(s));
        }
    }

    // The settings' own text between the placeholders.
    static std::vector<std::string> literais(std::string_view texto) {
        std::vector<std::string> out;
        size_t i = 0;
        while (i <= texto.size()) {
            const size_t abre = texto.find("{{", i);
            const size_t fecha = abre == std::string_view::npos ? abre : texto.find("}}", abre + 2);
            if (fecha == std::string_view::npos) {
                out.emplace_back(texto.substr(i));
                break;
            }
            out.emplace_back(texto.substr(i, abre - i));
            i = fecha + 2;
        }
        return out;
    }

    // Runs of key characters that look like a key.
    void opacos(std::string_view texto) {
        size_t i = 0;
        while (i < texto.size()) {
            if (!de_chave(texto[i])) {
                ++i;
                continue;
            }
            size_t fim = i;
            while (fim < texto.size() && de_chave(texto[fim])) ++fim;
            const std::string_view run = texto.substr(i, fim - i);
            const auto letras = std::count_if(run.begin(), run.end(), letra);
            const auto digitos = std::count_if(run.begin(), run.end(), digito);
            if (run.size() >= OPACO_MIN && letras >= 3 && digitos >= 3) junta(std::string(run));
            i = fim;
        }
    }

    // A value of the settings: whole when its name says it is a credential, else its keys.
    void valor(std::string_view nome, std::string_view texto) {
        for (const auto& l : literais(texto)) {
            if (nome_de_credencial(nome)) junta(l);
            opacos(l);
        }
    }

    // name=value pairs joined by "&" (a query or a form body).
    void pares(std::string_view texto) {
        size_t i = 0;
        while (i <= texto.size()) {
            size_t fim = texto.find('&', i);
            if (fim == std::string_view::npos) fim = texto.size();
            const std::string_view par = texto.substr(i, fim - i);
            const size_t igual = par.find('=');
            if (igual == std::string_view::npos) {
                valor("", par);
            } else {
                valor(par.substr(0, igual), par.substr(igual + 1));
            }
            i = fim + 1;
        }
    }

    void json(const Json& j, std::string_view nome) {
        if (j.is_string()) {
            valor(nome, j.get<std::string>());
        } else if (j.is_array()) {
            for (const auto& v : j) json(v, nome);
        } else if (j.is_object()) {
            for (const auto& [k, v] : j.items()) json(v, k);
        }
    }

    void url(std::string_view u) {
        u = u.substr(0, std::min(u.find('#'), u.size()));
        const size_t esquema = u.find("://");
        size_t resto = esquema == std::string_view::npos ? 0 : esquema + 3;
        const size_t fim_autoridade = std::min(u.find_first_of("/?", resto), u.size());
        const std::string_view autoridade = u.substr(resto, fim_autoridade - resto);
        if (const size_t arroba = autoridade.rfind('@'); arroba != std::string_view::npos) {
            const std::string_view usuario = autoridade.substr(0, arroba);
            const size_t dois_pontos = usuario.find(':');
            valor("", usuario.substr(0, dois_pontos));
            if (dois_pontos != std::string_view::npos) {
                valor("pass", usuario.substr(dois_pontos + 1));
                // The HTTP client sends them as Basic authorisation.
                junta(notify::base64(usuario));
            }
        }
        resto = fim_autoridade;
        const size_t interrogacao = std::min(u.find('?', resto), u.size());
        // A segment after one named like a credential (/token/<token>/) is one.
        std::string_view anterior;
        for (size_t i = resto; i < interrogacao;) {
            size_t fim = std::min(u.find('/', i + 1), interrogacao);
            const std::string_view segmento = u.substr(i + 1, fim - i - 1);
            valor(anterior, segmento);
            anterior = segmento;
            i = fim;
        }
        if (interrogacao < u.size()) pares(u.substr(interrogacao + 1));
    }
};

std::string texto_de(const Json& obj, const char* chave) {
    const auto it = obj.find(chave);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

std::vector<std::string> segredos_waba(const Json& waba) {
    return {common::strip(texto_de(waba, "token"))};
}

std::vector<std::string> segredos_api(const Json& api) {
    Coleta c;
    c.url(texto_de(api, "url"));
    const auto headers = api.find("headers");
    if (headers != api.end() && headers->is_object()) {
        for (const auto& [nome, v] : headers->items()) {
            const std::string n = common::lower(nome);
            if (!v.is_string() || n == "content-type" || n == "accept") continue;
            for (const auto& l : Coleta::literais(v.get<std::string>())) {
                const std::string s = common::strip(l);
                c.junta(s);
                if (const size_t espaco = s.find_last_of(' '); espaco != std::string::npos) {
                    c.junta(s.substr(espaco + 1));
                }
            }
        }
    }
    const auto corpo = api.find("body");
    if (corpo != api.end() && corpo->is_string()) {
        // A text body is JSON, a form, or anything else with keys inside.
        const std::string t = corpo->get<std::string>();
        Json j;
        try {
            j = common::json_parse(t);
        } catch (const common::ErroJson&) {
        }
        if (j.is_structured()) {
            c.json(j, "");
        } else {
            c.pares(t);
        }
    } else if (corpo != api.end()) {
        c.json(*corpo, "");
    }
    return c.segredos;
}

}  // namespace tervane::reminders
