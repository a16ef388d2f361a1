#include "notify/mime.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "common/clock.h"
#include "common/encoding.h"
#include "common/unicode.h"
#include "platform/processo.h"

namespace tervane::notify {
namespace {

constexpr std::string_view B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t LINHA_MAX = 76;  // body lines and encoded words stay within 78

}  // namespace

std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) {
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (size_t k = 0; k < 4; ++k) {
            out += k <= n ? B64[(v >> (18 - 6 * k)) & 0x3f] : '=';
        }
    }
    return out;
}

namespace {

// Lines of LINHA_MAX characters, each ended by CRLF.
std::string base64_linhas(std::string_view bytes) {
    const std::string b = base64(bytes);
    std::string out;
    for (size_t i = 0; i < b.size(); i += LINHA_MAX) {
        out += b.substr(i, LINHA_MAX);
        out += "\r\n";
    }
    return out;
}

std::string de_base64(std::string_view b) {
    std::string out;
    std::uint32_t v = 0;
    int bits = 0;
    for (char c : b) {
        const size_t k = B64.find(c);
        if (k == std::string_view::npos) continue;
        v = (v << 6) | static_cast<std::uint32_t>(k);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xff);
        }
    }
    return out;
}

// Quoted-printable with CRLF hard breaks for any line end of the text.
std::string quoted_printable(std::string_view text) {
    std::string out, linha;
    auto quebra_suave = [&](size_t a_mais) {
        if (linha.size() + a_mais > LINHA_MAX - 1) {
            out += linha + "=\r\n";
            linha.clear();
        }
    };
    auto fim_de_linha = [&](bool quebra) {
        // White space before a line end would be lost on the way.
        if (!linha.empty() && (linha.back() == ' ' || linha.back() == '\t')) {
            const char c = linha.back();
            linha.pop_back();
            quebra_suave(3);
            linha += fmt::format("={:02X}", static_cast<unsigned char>(c));
        }
        out += linha;
        if (quebra) out += "\r\n";
        linha.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            fim_de_linha(true);
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        const bool literal = (u >= 0x21 && u <= 0x7e && c != '=') || c == ' ' || c == '\t';
        const std::string peca = literal ? std::string(1, c) : fmt::format("={:02X}", u);
        quebra_suave(peca.size());
        linha += peca;
    }
    // The line break before the next boundary belongs to the boundary.
    fim_de_linha(false);
    return out;
}

bool ascii_visivel(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) return false;
    }
    return true;
}

// RFC 2047 "B" words of at most 75 characters, never splitting a character, on lines of at
// most 78 from `coluna` on, folded onto continuation lines.
std::string palavras_codificadas(std::string_view utf8, size_t coluna) {
    constexpr size_t COLUNAS = 78, MOLDURA = 12;     // "=?UTF-8?B?" + "?="
    constexpr size_t MAX_BYTES = 45, MIN_BYTES = 6;  // 60 base64 characters; two characters
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const size_t livre = COLUNAS > coluna + MOLDURA ? (COLUNAS - coluna - MOLDURA) / 4 * 3 : 0;
        size_t fim = std::min(utf8.size(), i + std::clamp(livre, MIN_BYTES, MAX_BYTES));
        while (fim < utf8.size() && (static_cast<unsigned char>(utf8[fim]) & 0xc0) == 0x80) --fim;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(utf8.substr(i, fim - i)) + "?=";
        coluna = 1;
        i = fim;
    }
    return out;
}

// One line of valid UTF-8: a header value can never carry a line break. A run of control
// characters (CR LF) becomes one space.
std::string uma_linha(std::string_view s) {
    std::string out;
    bool controle = false;
    for (char c : common::drop_invalid_utf8(s)) {
        const auto u = static_cast<unsigned char>(c);
        const bool e_controle = (u < 0x20 && c != '\t') || u == 0x7f;
        if (!e_controle) {
            out += c;
        } else if (!controle) {
            out += ' ';
        }
        controle = e_controle;
    }
    return out;
}

// Long plain text continues on further lines at its spaces (unfolding gives it back as it was),
// so no line passes the 998 characters a relay may refuse.
std::string dobrado(size_t ja_na_linha, std::string_view v) {
    constexpr size_t COLUNAS = 78;
    std::string out;
    size_t coluna = ja_na_linha;
    for (size_t i = 0; i < v.size();) {
        const size_t fim = std::min(v.size(), v.find(' ', i + 1));
        const std::string_view palavra = v.substr(i, fim - i);  // with its leading space
        if (!out.empty() && palavra.front() == ' ' && coluna + palavra.size() > COLUNAS) {
            out += "\r\n";
            coluna = 0;
        }
        out += palavra;
        coluna += palavra.size();
        i = fim;
    }
    return out;
}

// Free text of a header "Name: value": as it is when plain ASCII, else encoded words.
std::string texto_cabecalho(std::string_view nome, std::string_view valor) {
    const std::string v = uma_linha(valor);
    return ascii_visivel(v) ? dobrado(nome.size() + 2, v)
                            : palavras_codificadas(v, nome.size() + 2);
}

const std::string& endereco_valido(const std::string& email) {
    for (char c : email) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || std::string_view(",;<>()\"\\").find(c) != std::string::npos) {
            throw std::invalid_argument(fmt::format("endereco de e-mail invalido: {:?}", email));
        }
    }
    if (email.empty()) throw std::invalid_argument("endereco de e-mail vazio");
    return email;
}

bool token(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f ||
            std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool atomo(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u > 0x20 && u < 0x7f &&
            std::string_view("()<>[]:;@\\,.\"").find(c) == std::string_view::npos) ||
           c == ' ';
}

std::string entre_aspas(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// "Nome <a@b>": the name as atoms, a quoted string, or encoded words when not ASCII; `coluna`
// is where it starts on its line.
std::string caixa(const Endereco& e, size_t coluna) {
    const std::string nome = common::strip(uma_linha(e.nome));
    const std::string& email = endereco_valido(e.email);
    if (nome.empty()) return email;
    std::string frase;
    if (!ascii_visivel(nome)) {
        frase = palavras_codificadas(nome, coluna);
    } else if (std::all_of(nome.begin(), nome.end(), atomo)) {
        frase = nome;
    } else {
        frase = entre_aspas(nome);
    }
    return frase + " <" + email + ">";
}

// An address header's value, one mailbox per line.
std::string lista(std::string_view nome, const std::vector<Endereco>& enderecos) {
    std::string out;
    for (const auto& e : enderecos) {
        if (!out.empty()) out += ",\r\n ";
        out += caixa(e, out.empty() ? nome.size() + 2 : 1);
    }
    return out;
}

// RFC 5322 date with the local offset, in English whatever the locale.
std::string data_rfc5322() {
    static constexpr const char* DIAS[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char* MESES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto t = common::local_now();
    const int offset = common::utc_offset_minutes(t);
    const int abs_offset = std::abs(offset);
    return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} {}{:02d}{:02d}",
                       DIAS[common::weekday(t.date)], t.date.day, MESES[t.date.month - 1],
                       t.date.year, t.hour, t.minute, t.second, offset < 0 ? '-' : '+',
                       abs_offset / 60, abs_offset % 60);
}

// Only what may stand right of "@" in a Message-ID.
std::string dominio(std::string_view d) {
    std::string out;
    for (char c : uma_linha(d)) {
        if (c != ' ' && c != '\t' && c != '<' && c != '>' && c != '@') out += c;
    }
    return out.empty() ? "localhost" : out;
}

std::string fronteira() {
    thread_local std::mt19937_64 gerador{std::random_device{}()};
    // "=_" never occurs in base64 or quoted-printable text, so no part can hold it.
    return fmt::format("=_tervane_{:016x}{:016x}", gerador(), gerador());
}

std::string parte_texto(std::string_view subtipo, std::string_view conteudo) {
    return fmt::format(
        "Content-Type: text/{}; charset=utf-8\r\nContent-Transfer-Encoding: "
        "quoted-printable\r\n\r\n{}",
        subtipo, quoted_printable(common::drop_invalid_utf8(conteudo)));
}

// The file name quoted when ASCII, else in the RFC 2231 form.
std::string parametro_nome(std::string_view param, std::string_view nome) {
    if (ascii_visivel(nome)) return fmt::format("{}={}", param, entre_aspas(nome));
    std::string out = fmt::format("{}*=utf-8''", param);
    for (char c : nome) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::string_view("-._~").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += fmt::format("%{:02X}", u);
        }
    }
    return out;
}

std::string parte_anexo(const Anexo& a) {
    const size_t barra = a.tipo.find('/');
    const std::string tipo = a.tipo.substr(0, barra);
    const std::string subtipo = barra == std::string::npos ? "" : a.tipo.substr(barra + 1);
    if (!token(tipo) || !token(subtipo)) {
        throw std::invalid_argument(fmt::format("tipo de anexo invalido: {:?}", a.tipo));
    }
    const std::string nome = uma_linha(a.nome);
    return fmt::format(
        "Content-Type: {}/{}; {}\r\nContent-Disposition: attachment; {}\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n{}",
        tipo, subtipo, parametro_nome("name", nome), parametro_nome("filename", nome),
        base64_linhas(a.conteudo));
}

std::string multipart(std::string_view subtipo, const std::vector<std::string>& partes) {
    const std::string f = fronteira();
    std::string out =
        fmt::format("Content-Type: multipart/{};\r\n boundary=\"{}\"\r\n\r\n", subtipo, f);
    for (const auto& p : partes) out += fmt::format("--{}\r\n{}\r\n", f, p);
    return out + fmt::format("--{}--\r\n", f);
}

}  // namespace

std::string _id_local() {
    thread_local std::mt19937_64 gerador{std::random_device{}() ^
                                         (std::uint64_t{std::random_device{}()} << 32)};
    const auto centesimos = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count() /
                            10;
    return fmt::format("{}.{}.{}", centesimos, platform::id_processo(), gerador());
}

std::string monta_mime(const Mensagem& m) {
    std::string cab = "From: " + lista("From", {m.from}) + "\r\n";
    const std::pair<const char*, const std::vector<Endereco>*> destinos[] = {
        {"To", &m.to}, {"Cc", &m.cc}, {"Bcc", &m.bcc}};
    for (const auto& [nome, enderecos] : destinos) {
        if (!enderecos->empty()) cab += fmt::format("{}: {}\r\n", nome, lista(nome, *enderecos));
    }
    if (m.reply_to) cab += "Reply-To: " + lista("Reply-To", {*m.reply_to}) + "\r\n";
    cab += "Subject: " + texto_cabecalho("Subject", m.subject) + "\r\n";
    cab += "Date: " + data_rfc5322() + "\r\n";
    cab += fmt::format("Message-ID: <{}@{}>\r\n", _id_local(), dominio(m.dominio_id));
    for (const auto& [nome, valor] : m.cabecalhos) {
        if (!token(nome))
            throw std::invalid_argument(fmt::format("cabecalho invalido: {:?}", nome));
        cab += nome + ": " + texto_cabecalho(nome, valor) + "\r\n";
    }
    cab += "MIME-Version: 1.0\r\n";

    std::vector<std::string> partes{
        multipart("alternative", {parte_texto("plain", m.texto), parte_texto("html", m.html)})};
    for (const auto& a : m.anexos) partes.push_back(parte_anexo(a));
    return cab + multipart("mixed", partes);
}

namespace {

// Decodes "=?charset?B|Q?text?=" words of UTF-8 or Latin-1; others stay as they are.
std::string decodifica_palavra(std::string_view w) {
    if (!w.starts_with("=?") || !w.ends_with("?=") || w.size() < 8) return std::string(w);
    const std::string_view meio = w.substr(2, w.size() - 4);
    const size_t q1 = meio.find('?'),
                 q2 = q1 == std::string_view::npos ? q1 : meio.find('?', q1 + 1);
    if (q2 != q1 + 2) return std::string(w);
    const std::string charset = common::lower(meio.substr(0, q1));
    const char modo = static_cast<char>(std::toupper(static_cast<unsigned char>(meio[q1 + 1])));
    const std::string_view dados = meio.substr(q2 + 1);
    std::string bytes;
    if (modo == 'B') {
        bytes = de_base64(dados);
    } else if (modo == 'Q') {
        for (size_t i = 0; i < dados.size(); ++i) {
            if (dados[i] == '_') {
                bytes += ' ';
            } else if (dados[i] == '=' && i + 2 < dados.size()) {
                bytes += static_cast<char>(
                    std::strtol(std::string(dados.substr(i + 1, 2)).c_str(), nullptr, 16));
                i += 2;
            } else {
                bytes += dados[i];
            }
        }
    } else {
        return std::string(w);
    }
    if (charset == "utf-8" || charset == "us-ascii") return common::drop_invalid_utf8(bytes);
    if (charset == "iso-8859-1" || charset == "latin1") return common::latin1_to_utf8(bytes);
    if (charset == "windows-1252") return common::win1252_to_utf8(bytes);
    return std::string(w);
}

// A display name: its words joined by single spaces, encoded words decoded (and the space
// between two of them dropped), quoted strings unquoted.
struct Frase {
    std::string texto;
    bool ultima_codificada = false;
    void palavra(const std::string& w, bool literal) {
        const bool codificada = !literal && w.starts_with("=?") && w.ends_with("?=");
        if (!texto.empty() && !(codificada && ultima_codificada)) texto += ' ';
        texto += codificada ? decodifica_palavra(w) : w;
        ultima_codificada = codificada;
    }
};

// Mailboxes and groups of an address-list, in order; the groups' members as their own.
std::vector<Endereco> caixas(std::string_view valor) {
    std::vector<Endereco> out;
    Frase frase;
    std::string bruto;  // the text as written, for a mailbox without angle brackets
    std::string angulo;
    bool tem_angulo = false;
    auto fecha = [&] {
        std::string email = tem_angulo ? angulo : bruto;
        std::erase_if(email, [](char c) { return c == ' ' || c == '\t'; });
        if (tem_angulo || common::strip(bruto).find(' ') == std::string::npos) {
            if (!email.empty() && email.find('@') != std::string::npos) {
                out.push_back({tem_angulo ? frase.texto : "", email});
            }
        }
        frase = {};
        bruto.clear();
        angulo.clear();
        tem_angulo = false;
    };
    const std::string v = uma_linha(valor);
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"') {
            std::string q;
            for (++i; i < v.size() && v[i] != '"'; ++i) {
                if (v[i] == '\\' && i + 1 < v.size()) ++i;
                q += v[i];
            }
            frase.palavra(q, true);
            bruto += '"' + q + '"';
        } else if (c == '(') {
            int nivel = 1;
            for (++i; i < v.size() && nivel > 0; ++i) {
                if (v[i] == '\\') {
                    ++i;
                } else if (v[i] == '(') {
                    ++nivel;
                } else if (v[i] == ')') {
                    --nivel;
                }
            }
            --i;
        } else if (c == '<') {
            const size_t fim = v.find('>', i);
            angulo = v.substr(i + 1, fim == std::string::npos ? std::string::npos : fim - i - 1);
            tem_angulo = true;
            i = fim == std::string::npos ? v.size() : fim;
        } else if (c == ':' && !tem_angulo) {
            frase = {};  // the group's name
            bruto.clear();
        } else if (c == ',' || c == ';') {
            fecha();
        } else if (c == ' ' || c == '\t') {
            bruto += ' ';
        } else {
            size_t fim = i;
            while (fim < v.size() &&
                   std::string_view(" \t\"(<,;:").find(v[fim]) == std::string_view::npos)
                ++fim;
            // "user@host" may hold ":" only in odd forms; a word ends at it like the rest.
            const std::string w = v.substr(i, fim - i);
            frase.palavra(w, false);
            bruto += w;
            i = fim - 1;
        }
    }
    fecha();
    return out;
}

}  // namespace

std::optional<Endereco> parse_endereco(std::string_view texto) {
    auto todos = caixas(texto);
    if (todos.empty()) return std::nullopt;
    return todos.front();
}

std::vector<std::string> _enderecos(std::string_view valor) {
    std::vector<std::string> out;
    for (auto& e : caixas(valor)) out.push_back(std::move(e.email));
    return out;
}

}  // namespace tervane::notify
