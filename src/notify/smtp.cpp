#include "notify/smtp.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "common/inteiro.h"
#include "common/segredos.h"
#include "common/unicode.h"
#include "notify/curl_tls.h"
#include "notify/mime.h"
#include "notify/segredos_smtp.h"
#include "platform/maquina.h"

namespace tervane::notify::smtp {
namespace {

constexpr long ESPERA_S = 60;
// libcurl's connect limit spans the whole start-up (greeting, EHLO, STARTTLS, EHLO, login),
// so it only stands behind the per-step limits here: one wait for each of these steps.
constexpr long PASSOS_INICIO = 8;

std::atomic<long> espera{ESPERA_S};
constexpr const char* MECANISMOS = "AUTH=CRAM-MD5;AUTH=PLAIN;AUTH=LOGIN";

struct Envelope {
    std::string from;
    std::vector<std::string> rcpt;
    std::string dados;  // what is transmitted: CRLF line ends, no Bcc
};

std::string crlf(std::string_view msg) {
    std::string out;
    out.reserve(msg.size() + msg.size() / 40);
    for (size_t i = 0; i < msg.size(); ++i) {
        if (msg[i] == '\n' && (i == 0 || msg[i - 1] != '\r')) out += '\r';
        out += msg[i];
    }
    return out;
}

Envelope envelope(std::string_view msg) {
    Envelope env;
    const std::string todo = crlf(msg);
    size_t fim_cab = todo.find("\r\n\r\n");
    fim_cab = fim_cab == std::string::npos ? todo.size() : fim_cab + 2;
    // Header fields with their continuation lines.
    std::vector<std::string> campos;
    for (size_t i = 0; i < fim_cab;) {
        size_t fim = todo.find("\r\n", i);
        fim = fim == std::string::npos || fim > fim_cab ? fim_cab : fim + 2;
        const std::string linha = todo.substr(i, fim - i);
        if (!campos.empty() && (linha[0] == ' ' || linha[0] == '\t')) {
            campos.back() += linha;
        } else {
            campos.push_back(linha);
        }
        i = fim;
    }
    std::vector<std::string> de;
    for (const auto& campo : campos) {
        const size_t dois_pontos = campo.find(':');
        const std::string nome = common::lower(common::strip(campo.substr(0, dois_pontos)));
        std::string valor = dois_pontos == std::string::npos ? "" : campo.substr(dois_pontos + 1);
        std::erase(valor, '\r');
        std::erase(valor, '\n');
        if (nome == "from") {
            for (auto& e : _enderecos(valor)) de.push_back(std::move(e));
        } else if (nome == "to" || nome == "cc" || nome == "bcc") {
            for (auto& e : _enderecos(valor)) env.rcpt.push_back(std::move(e));
        }
        if (nome != "bcc") env.dados += campo;
    }
    env.dados += todo.substr(fim_cab);
    if (!de.empty()) env.from = de.front();
    return env;
}

// Digits only: curl takes the port as written.
bool porta_valida(const std::string& p) {
    return !p.empty() && p.find_first_not_of("0123456789") == std::string::npos &&
           common::inteiro_em_texto(p, common::FAIXA_PORTA);
}

// A CR, LF or angle bracket in an envelope address would break the dialogue.
bool endereco_seguro(const std::string& e) {
    return !e.empty() && e.find_first_of("\r\n<>") == std::string::npos;
}

void iniciar_curl() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The relay's replies, one per entry, continuation lines joined.
struct Dialogo {
    std::string pendente;
    std::string atual;
    std::vector<std::string> respostas;

    void receber(std::string_view bytes) {
        pendente.append(bytes);
        size_t fim;
        while ((fim = pendente.find('\n')) != std::string::npos) {
            std::string linha = pendente.substr(0, fim);
            pendente.erase(0, fim + 1);
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            if (!atual.empty()) atual += ' ';
            atual += linha.size() > 4 && linha[3] == '-' ? linha.substr(4) : linha;
            if (linha.size() < 4 || linha[3] != '-') {
                respostas.push_back(std::move(atual));
                atual.clear();
            }
        }
    }
    std::string ultima_recusa() const {
        for (auto it = respostas.rbegin(); it != respostas.rend(); ++it) {
            if (!it->empty() && ((*it)[0] == '4' || (*it)[0] == '5')) return *it;
        }
        return {};
    }
    std::string aceite() const {
        for (auto it = respostas.rbegin(); it != respostas.rend(); ++it) {
            if (it->rfind("221", 0) != 0) return *it;
        }
        return {};
    }
};

// Each step of the dialogue (the connection, every reply, the TLS handshake) gets its own
// wait: the clock restarts whenever anything passes in either direction.
struct Vigia {
    Dialogo dialogo;
    std::string comando;  // the last one sent, for a connection the relay closes
    long limite;
    std::chrono::steady_clock::time_point ultimo = std::chrono::steady_clock::now();
    bool estourou = false;
    // An address outside ASCII goes out only under SMTPUTF8: without it in the relay's last
    // greeting (after STARTTLS, when used) the dialogue stops before any address is sent.
    bool precisa_utf8 = false;
    int saudacoes_ate_decidir = 1;
    bool sem_utf8 = false;
};

bool fora_do_ascii(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

int ao_depurar(CURL*, curl_infotype tipo, char* dados, size_t n, void* usuario) {
    auto* v = static_cast<Vigia*>(usuario);
    v->ultimo = std::chrono::steady_clock::now();
    // Only what the relay says: the client's side holds the login.
    if (tipo == CURLINFO_HEADER_IN) {
        const size_t antes = v->dialogo.respostas.size();
        v->dialogo.receber({dados, n});
        const bool saudacao = v->comando == "EHLO" || v->comando == "HELO";
        if (saudacao && v->dialogo.respostas.size() > antes && --v->saudacoes_ate_decidir <= 0) {
            v->sem_utf8 =
                v->precisa_utf8 &&
                (" " + v->dialogo.respostas.back() + " ").find(" SMTPUTF8 ") == std::string::npos;
        }
    }
    if (tipo == CURLINFO_HEADER_OUT) {
        const std::string_view linha(dados, n);
        v->comando = linha.substr(0, std::min(linha.find_first_of(" :\r\n"), linha.size()));
    }
    return 0;
}

int ao_progredir(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* v = static_cast<Vigia*>(usuario);
    v->estourou = std::chrono::steady_clock::now() - v->ultimo > std::chrono::seconds(v->limite);
    return v->estourou || v->sem_utf8 ? 1 : 0;
}

struct Leitura {
    const std::string* dados;
    size_t pos = 0;
};

size_t ao_ler(char* buf, size_t tam, size_t n, void* usuario) {
    auto* l = static_cast<Leitura*>(usuario);
    const size_t k = std::min(tam * n, l->dados->size() - l->pos);
    std::copy_n(l->dados->data() + l->pos, k, buf);
    l->pos += k;
    return k;
}

struct FechaCurl {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
    void operator()(curl_slist* s) const noexcept { curl_slist_free_all(s); }
};

// What the relay closing the connection is called, by where the dialogue was.
std::string fechada(const std::string& comando, const Leitura& l) {
    if (l.pos > 0 || comando == "DATA")
        return "o servidor SMTP fechou a conexao no meio da mensagem";
    return comando.empty() ? "o servidor SMTP fechou a conexao"
                           : fmt::format("o servidor SMTP fechou a conexao apos {}", comando);
}

std::string url_host(const std::string& host) {
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

}  // namespace

void set_espera(long segundos) {
    espera = segundos > 0 ? segundos : ESPERA_S;
}

Envio submeter(const Relay& relay, std::string_view msg, const AoAceitar& aceito) {
    if (!porta_valida(relay.porta)) {
        return {false,
                fmt::format("SMTP_PORT invalido: {:?} (deve ser um numero inteiro de {} a {})",
                            relay.porta, common::FAIXA_PORTA.min, common::FAIXA_PORTA.max)};
    }
    Envelope env = envelope(msg);
    if (!endereco_seguro(env.from)) return {false, "mensagem sem remetente (From) valido"};
    if (env.rcpt.empty()) return {false, "mensagem sem destinatarios (To/Cc/Bcc)"};
    for (const auto& r : env.rcpt) {
        if (!endereco_seguro(r)) return {false, fmt::format("destinatario invalido: {:?}", r)};
    }

    iniciar_curl();
    std::unique_ptr<CURL, FechaCurl> c(curl_easy_init());
    std::unique_ptr<CURLU, FechaCurl> url(curl_url());
    if (!c || !url) return {false, "libcurl indisponivel"};
    const std::string ehlo = "/" + platform::nome_completo();
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, url_host(relay.host).c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, relay.porta.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, ehlo.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        return {false, fmt::format("SMTP_HOST invalido: {:?}", relay.host)};
    }
    std::unique_ptr<curl_slist, FechaCurl> rcpt;
    for (const auto& r : env.rcpt) {
        curl_slist* mais = curl_slist_append(rcpt.get(), ("<" + r + ">").c_str());
        if (!mais) return {false, "sem memoria"};
        rcpt.release();
        rcpt.reset(mais);
    }
    const std::string from = "<" + env.from + ">";
    Vigia vigia{{}, {}, espera.load()};
    vigia.precisa_utf8 = fora_do_ascii(env.from) ||
                         std::any_of(env.rcpt.begin(), env.rcpt.end(),
                                     [](const std::string& r) { return fora_do_ascii(r); });
    vigia.saudacoes_ate_decidir = relay.starttls ? 2 : 1;
    const Dialogo& dialogo = vigia.dialogo;
    Leitura leitura{&env.dados};
    char erro[CURL_ERROR_SIZE] = {};
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, vigia.limite * PASSOS_INICIO);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, vigia.limite);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ao_progredir);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &vigia);
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     static_cast<long>(relay.starttls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (const auto falha = verificar_servidor(h)) return {false, *falha};
    if (!relay.usuario.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, relay.usuario.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, relay.senha.c_str());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, MECANISMOS);
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ao_ler);
    curl_easy_setopt(h, CURLOPT_READDATA, &leitura);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(env.dados.size()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, ao_depurar);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &vigia);

    // The transfer ends with the relay's answer to the data; QUIT waits in the connection
    // until the handle is cleaned up, so the send is recorded before it.
    const CURLcode rc = curl_easy_perform(h);
    std::exception_ptr falha_aceite;
    if (rc == CURLE_OK && aceito) {
        try {
            aceito();
        } catch (...) {
            falha_aceite = std::current_exception();
        }
    }
    const std::string erro_curl = erro;
    const std::string ultimo_comando = vigia.comando;
    c.reset();  // QUIT, while what the callbacks use is still alive
    if (falha_aceite) std::rethrow_exception(falha_aceite);
    if (rc == CURLE_OK)
        return {true,
                common::sem_segredos(dialogo.aceite(), segredos_login(relay.usuario, relay.senha))};
    const std::string recusa = dialogo.ultima_recusa();
    if (vigia.sem_utf8) {
        std::string enderecos;
        for (const auto& e : env.rcpt) {
            if (fora_do_ascii(e)) enderecos += (enderecos.empty() ? "" : ", ") + e;
        }
        if (fora_do_ascii(env.from)) enderecos += (enderecos.empty() ? "" : ", ") + env.from;
        return {false, fmt::format("endereco com acento ou caractere fora do ASCII recusado: {} "
                                   "(o servidor SMTP nao oferece SMTPUTF8)",
                                   enderecos)};
    }
    // Curl names a refused command a send error too; a close leaves no refusal behind.
    const bool caiu =
        (rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING) &&
        recusa.empty();
    const bool incerto = (vigia.estourou || caiu) && leitura.pos == env.dados.size();
    std::string texto = vigia.estourou
                            ? fmt::format("sem resposta do servidor SMTP em {} s", vigia.limite)
                        : caiu               ? fechada(ultimo_comando, leitura)
                        : !erro_curl.empty() ? erro_curl
                                             : curl_easy_strerror(rc);
    if (!recusa.empty()) texto += fmt::format(" ({})", recusa);
    return {false,
            common::sem_segredos(std::move(texto), segredos_login(relay.usuario, relay.senha)),
            incerto};
}

Envio enviar(const SmtpCfg& cfg, std::string_view msg, const AoAceitar& aceito) {
    const auto valor = [&](const char* k) {
        const auto it = cfg.find(k);
        return it == cfg.end() ? std::string() : it->second;
    };
    return submeter({valor("SMTP_HOST"), valor("SMTP_PORT"), _usa_starttls(cfg), valor("SMTP_USER"),
                     valor("SMTP_PASS")},
                    msg, aceito);
}

}  // namespace tervane::notify::smtp
