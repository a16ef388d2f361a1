#include "notify/mime.h"

#include <fmt/format.h>
#include <gmime/gmime.h>

#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>

#include "common/clock.h"
#include "common/unicode.h"
#include "platform/processo.h"

namespace tervane::notify {
namespace {

template <typename T>
struct Ref {
    T* p;
    explicit Ref(T* ptr) : p(ptr) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p) g_object_unref(p);
    }
};

template <typename To, typename From>
To* como(From* p) {
    return reinterpret_cast<To*>(p);  // GObject subclasses start with their parent
}

void iniciar_gmime() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { g_mime_init(); });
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

const std::string& endereco_valido(const std::string& email) {
    const bool vazio = email.empty();
    for (char c : email) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || std::string_view(",;<>()\"\\").find(c) != std::string::npos) {
            throw std::invalid_argument(fmt::format("endereco de e-mail invalido: {:?}", email));
        }
    }
    if (vazio) throw std::invalid_argument("endereco de e-mail vazio");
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

void adiciona(GMimeMessage* msg, GMimeAddressType tipo, const Endereco& e) {
    const std::string nome = uma_linha(e.nome);
    g_mime_message_add_mailbox(msg, tipo, nome.empty() ? nullptr : nome.c_str(),
                               endereco_valido(e.email).c_str());
}

GMimePart* parte(const char* tipo, const char* subtipo, std::string_view bytes) {
    GMimePart* p = g_mime_part_new_with_type(tipo, subtipo);
    Ref<GMimeStream> dados(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    Ref<GMimeDataWrapper> w(
        g_mime_data_wrapper_new_with_stream(dados.p, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(p, w.p);
    return p;
}

// The text goes out as UTF-8 as it is (GMime's own text parts would pick a narrower charset).
GMimeObject* texto(const char* subtipo, std::string_view conteudo) {
    GMimePart* p = parte("text", subtipo, common::drop_invalid_utf8(conteudo));
    g_mime_object_set_content_type_parameter(como<GMimeObject>(p), "charset", "utf-8");
    g_mime_part_set_content_encoding(p, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return como<GMimeObject>(p);
}

GMimeObject* anexo(const Anexo& a) {
    const size_t barra = a.tipo.find('/');
    const std::string tipo = a.tipo.substr(0, barra);
    const std::string subtipo = barra == std::string::npos ? "" : a.tipo.substr(barra + 1);
    if (!token(tipo) || !token(subtipo)) {
        throw std::invalid_argument(fmt::format("tipo de anexo invalido: {:?}", a.tipo));
    }
    GMimePart* p = parte(tipo.c_str(), subtipo.c_str(), a.conteudo);
    g_mime_part_set_content_encoding(p, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(como<GMimeObject>(p), "attachment");
    g_mime_part_set_filename(p, uma_linha(a.nome).c_str());
    return como<GMimeObject>(p);
}

void data(GMimeMessage* msg) {
    const auto t = common::local_now();
    GTimeZone* tz = g_time_zone_new_local();
    GDateTime* dt =
        g_date_time_new(tz, t.date.year, t.date.month, t.date.day, t.hour, t.minute, t.second);
    g_time_zone_unref(tz);
    if (!dt) throw std::runtime_error("data local invalida");
    g_mime_message_set_date(msg, dt);
    g_date_time_unref(dt);
}

// Only what may stand right of "@" in a Message-ID.
std::string dominio(std::string_view d) {
    std::string out;
    for (char c : uma_linha(d)) {
        if (c != ' ' && c != '\t' && c != '<' && c != '>' && c != '@') out += c;
    }
    return out.empty() ? "localhost" : out;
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
    iniciar_gmime();
    Ref<GMimeMessage> msg(g_mime_message_new(FALSE));
    adiciona(msg.p, GMIME_ADDRESS_TYPE_FROM, m.from);
    for (const auto& e : m.to) adiciona(msg.p, GMIME_ADDRESS_TYPE_TO, e);
    for (const auto& e : m.cc) adiciona(msg.p, GMIME_ADDRESS_TYPE_CC, e);
    for (const auto& e : m.bcc) adiciona(msg.p, GMIME_ADDRESS_TYPE_BCC, e);
    if (m.reply_to) adiciona(msg.p, GMIME_ADDRESS_TYPE_REPLY_TO, *m.reply_to);
    g_mime_message_set_subject(msg.p, uma_linha(m.subject).c_str(), "utf-8");
    data(msg.p);
    const auto id = fmt::format("{}@{}", _id_local(), dominio(m.dominio_id));
    g_mime_object_append_header(como<GMimeObject>(msg.p), "Message-ID", ("<" + id + ">").c_str(),
                                nullptr);
    for (const auto& [nome, valor] : m.cabecalhos) {
        if (!token(nome))
            throw std::invalid_argument(fmt::format("cabecalho invalido: {:?}", nome));
        g_mime_object_append_header(como<GMimeObject>(msg.p), nome.c_str(),
                                    uma_linha(valor).c_str(), "utf-8");
    }

    Ref<GMimeMultipart> alternativa(g_mime_multipart_new_with_subtype("alternative"));
    Ref<GMimeObject> plano(texto("plain", m.texto));
    Ref<GMimeObject> html(texto("html", m.html));
    g_mime_multipart_add(alternativa.p, plano.p);
    g_mime_multipart_add(alternativa.p, html.p);
    Ref<GMimeMultipart> mista(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_multipart_add(mista.p, como<GMimeObject>(alternativa.p));
    for (const auto& a : m.anexos) {
        Ref<GMimeObject> parte(anexo(a));
        g_mime_multipart_add(mista.p, parte.p);
    }
    g_mime_message_set_mime_part(msg.p, como<GMimeObject>(mista.p));

    GMimeFormatOptions* opcoes = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(opcoes, GMIME_NEWLINE_FORMAT_DOS);
    Ref<GMimeStream> saida(g_mime_stream_mem_new());
    const auto n = g_mime_object_write_to_stream(como<GMimeObject>(msg.p), opcoes, saida.p);
    g_mime_format_options_free(opcoes);
    if (n < 0) throw std::runtime_error("falha ao gerar a mensagem MIME");
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(como<GMimeStreamMem>(saida.p));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::optional<Endereco> parse_endereco(std::string_view texto) {
    iniciar_gmime();
    const std::string t = uma_linha(texto);
    Ref<InternetAddressList> lista(internet_address_list_parse(nullptr, t.c_str()));
    if (!lista.p) return std::nullopt;
    for (int i = 0; i < internet_address_list_length(lista.p); ++i) {
        InternetAddress* a = internet_address_list_get_address(lista.p, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;
        const char* nome = internet_address_get_name(a);
        const char* email = internet_address_mailbox_get_addr(como<InternetAddressMailbox>(a));
        if (!email || !*email) continue;
        return Endereco{nome ? nome : "", email};
    }
    return std::nullopt;
}

namespace {

void abrir_lista(InternetAddressList* lista, std::vector<std::string>& out) {
    for (int i = 0; i < internet_address_list_length(lista); ++i) {
        InternetAddress* a = internet_address_list_get_address(lista, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            abrir_lista(internet_address_group_get_members(como<InternetAddressGroup>(a)), out);
            continue;
        }
        const char* email = internet_address_mailbox_get_addr(como<InternetAddressMailbox>(a));
        if (email && *email) out.emplace_back(email);
    }
}

}  // namespace

std::vector<std::string> _enderecos(std::string_view valor) {
    iniciar_gmime();
    std::vector<std::string> out;
    const std::string t = uma_linha(valor);
    Ref<InternetAddressList> lista(internet_address_list_parse(nullptr, t.c_str()));
    if (lista.p) abrir_lista(lista.p, out);
    return out;
}

}  // namespace tervane::notify
