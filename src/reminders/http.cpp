#include "reminders/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "billing/transporte.h"
#include "common/unicode.h"
#include "notify/curl_tls.h"

namespace tervane::reminders {
namespace {

struct Recebido {
    std::string corpo;
    bool cheio = false;
};

size_t guardar(char* dados, size_t tamanho, size_t n, void* destino) {
    auto* r = static_cast<Recebido*>(destino);
    const size_t total = tamanho * n;
    const size_t cabe = std::min(total, MAX_RESPOSTA - r->corpo.size());
    r->corpo.append(dados, cabe);
    if (cabe == total) return total;
    r->cheio = true;
    return 0;  // ends the transfer
}

// A header name: RFC 9110 token characters only.
bool token(std::string_view s) {
    constexpr std::string_view SINAIS = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               SINAIS.find(c) != std::string_view::npos;
    });
}

// A line break inside a value would start a header of its own.
std::string uma_linha(std::string_view s) {
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 && c != '\t') || u == 0x7f ? ' ' : c;
    }
    return out;
}

struct Libera {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
    void operator()(curl_slist* s) const noexcept { curl_slist_free_all(s); }
};

void iniciar_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

RespostaHttp pedir(std::string_view url, std::string_view metodo, const Cabecalhos& headers,
                   std::string_view corpo, double timeout_s) {
    iniciar_curl();
    std::unique_ptr<CURL, Libera> c(curl_easy_init());
    if (!c) return {0, "libcurl indisponivel"};
    std::unique_ptr<curl_slist, Libera> lista;
    const auto add = [&](const std::string& linha) {
        curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
        if (!nova) throw std::bad_alloc();
        lista.release();
        lista.reset(nova);
    };
    add("Expect:");
    for (const auto& [nome, valor] : headers) {
        if (!token(nome)) return {0, fmt::format("cabecalho invalido: {:?}", nome)};
        const std::string v = common::strip(uma_linha(valor));
        add(v.empty() ? nome + ";" : nome + ": " + v);
    }
    const std::string u(url), verbo(metodo);
    std::string corpo_s(corpo);
    Recebido recebido;
    char erro[CURL_ERROR_SIZE] = "";
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, u.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista.get());
    if (const auto falha = notify::verificar_servidor(h)) return {0, *falha};
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_s * 1000));
    if (verbo == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (verbo == "GET" && corpo.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo_s.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo_s.size()));
    }
    if (verbo != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verbo.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, guardar);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &recebido);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    std::string retry_after;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, billing::_cabecalho_retry_after);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &retry_after);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && recebido.cheio && status)) {
        curl_off_t enviado = 0;
        long pedido = 0;
        curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &enviado);
        curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &pedido);
        const bool sem_resposta = rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_RECV_ERROR ||
                                  rc == CURLE_GOT_NOTHING || rc == CURLE_PARTIAL_FILE;
        return {0,
                erro[0] ? std::string(erro) : curl_easy_strerror(rc),
                {},
                sem_resposta && status == 0 && pedido > 0 &&
                    enviado == static_cast<curl_off_t>(corpo_s.size())};
    }
    std::string texto = common::drop_invalid_utf8(recebido.corpo);
    if (status >= 400 && texto.empty()) texto = fmt::format("HTTP Error {}", status);
    return {status, std::move(texto), std::move(retry_after)};
}

}  // namespace

RespostaHttp _http(std::string_view url, std::string_view metodo, const Cabecalhos& headers,
                   std::string_view corpo, double timeout_s) {
    try {
        return pedir(url, metodo, headers, corpo, timeout_s);
    } catch (const std::exception& e) {
        return {0, e.what()};
    } catch (...) {
        return {0, "falha desconhecida"};
    }
}

std::string _pct(std::string_view valor) {
    // The form encoding writes a blank as "+", which a path would read as a plus sign.
    std::string out = billing::_form_valor(valor);
    for (size_t at = out.find('+'); at != std::string::npos; at = out.find('+', at)) {
        out.replace(at, 1, "%20");
    }
    return out;
}

}  // namespace tervane::reminders
