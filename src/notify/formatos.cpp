#include "notify/formatos.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "common/unicode.h"

namespace tervane::notify {

std::string brl(double v) {
    const std::string fixo = fmt::format("{:.2f}", v);
    const auto ponto = fixo.find('.');
    const bool negativo = fixo.front() == '-';
    const std::string inteiro = fixo.substr(negativo ? 1 : 0, ponto - (negativo ? 1 : 0));
    std::string out = negativo ? "-" : "";
    for (size_t i = 0; i < inteiro.size(); ++i) {
        if (i > 0 && (inteiro.size() - i) % 3 == 0) out += '.';
        out += inteiro[i];
    }
    return out + "," + fixo.substr(ponto + 1);
}

std::string brl(const std::optional<common::Decimal>& v) {
    if (!v) return brl(0.0);
    // strtod rounds to the nearest double; the multiprecision conversion need not.
    return brl(std::strtod(common::decimal_text(*v).c_str(), nullptr));
}

bool sem_valor(const std::optional<common::Decimal>& v) {
    // The same as rounding to cents (half to even) and finding no more than zero; a plan
    // asks for every candidate, and the comparison is much cheaper.
    static const common::Decimal meio_centavo("0.005");
    return !v || *v <= meio_centavo;
}

std::string fmt_doc(std::optional<std::string_view> d) {
    const std::string s = common::only_digits(d.value_or(""));
    if (s.size() == 14) {
        return fmt::format("{}.{}.{}/{}-{}", s.substr(0, 2), s.substr(2, 3), s.substr(5, 3),
                           s.substr(8, 4), s.substr(12, 2));
    }
    if (s.size() == 11) {
        return fmt::format("{}.{}.{}-{}", s.substr(0, 3), s.substr(3, 3), s.substr(6, 3),
                           s.substr(9, 2));
    }
    return s;
}

namespace {

char32_t ponto_de_codigo(char c) {
    return static_cast<unsigned char>(c);
}
char32_t ponto_de_codigo(char32_t c) {
    return c;
}

// One '@' not at the start, no white space, and in the domain a dot with at least one
// character on each side.
template <class Texto>
bool forma_de_email(Texto s) {
    using C = typename Texto::value_type;
    if (std::any_of(s.begin(), s.end(),
                    [](C ch) { return common::is_space(ponto_de_codigo(ch)); })) {
        return false;
    }
    const auto arroba = s.find(C('@'));
    if (arroba == 0 || arroba == Texto::npos) return false;
    const Texto dominio = s.substr(arroba + 1);
    if (dominio.find(C('@')) != Texto::npos) return false;
    return dominio.find(C('.'), 1) < dominio.size() - 1;
}

}  // namespace

bool email_valido(std::optional<std::string_view> e) {
    const std::string s = common::strip(e.value_or(""));
    // ASCII, nearly every address, as it is; other text by code point, where an invalid
    // sequence drops out.
    if (common::is_ascii(s)) return forma_de_email(std::string_view(s));
    const std::u32string cp = common::decode_utf8(s);
    return forma_de_email(std::u32string_view(cp));
}

std::string nome_saudacao(const std::optional<std::string>& nome) {
    const std::string n = nome && !nome->empty() ? *nome : "cliente";
    return common::title_case(common::strip(n));
}

std::string data_br(const common::Date& d) {
    return fmt::format("{:02}/{:02}/{:04}", d.day, d.month, d.year);
}

std::string vencimento_br(const common::Date& venc, const common::Feriados& extras) {
    const common::Date efetivo = common::vencimento_efetivo(venc, extras);
    if (efetivo == venc) return data_br(venc);
    return fmt::format("{} (pagavel sem encargos ate {})", data_br(venc), data_br(efetivo));
}

std::string trecho_documento(std::string_view doc, std::string_view abre, std::string_view fecha) {
    const std::string d = common::strip(doc);
    return d.empty() ? "" : fmt::format("{}{}{} ", abre, d, fecha);
}

std::string html_escape(std::string_view s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::string nome_anexo(const Candidato& c) {
    const std::string bid = c.bid ? std::to_string(*c.bid) : "";
    const std::string doc = c.doc.value_or("");
    std::string digitos = common::only_digits(doc.empty() ? bid : doc);
    return fmt::format("boleto_{}.pdf", digitos.empty() ? bid : digitos);
}

}  // namespace tervane::notify
