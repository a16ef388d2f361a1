#include "billing/certificado.h"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>

#include "billing/texto.h"
#include "common/files.h"
#include "common/output.h"

namespace tervane::billing {
namespace {

namespace fs = std::filesystem;

struct Libera {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
    void operator()(X509* x) const noexcept { X509_free(x); }
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};

// No pass phrase is ever supplied: an encrypted key is unreadable, never a prompt.
int sem_senha(char*, int, int, void*) {
    return -1;
}

std::unique_ptr<BIO, Libera> bio_de(const std::string& bytes) {
    std::unique_ptr<BIO, Libera> b(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!b) throw std::bad_alloc();
    return b;
}

common::DateTime local_de(const ASN1_TIME* t) {
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) throw std::runtime_error("data invalida");
    using namespace std::chrono;
    const sys_days dia{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
    const auto instante =
        system_clock::to_time_t(dia + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec});
    return common::local_time(instante);
}

Certificado analisar(const ContaCfg& cfg) {
    const auto ilegivel = [&](const char* rotulo, const std::string& path, char genero) {
        return std::runtime_error(fmt::format(
            "conta {}: {} {} nao pode ser lid{} (PEM sem senha esperado); confira o arquivo "
            "configurado na conta no ERP",
            cfg.conta, rotulo, _repr(path), genero));
    };
    const std::string cert_pem = common::read_file(common::utf8_path(cfg.cert));
    const std::unique_ptr<X509, Libera> x(
        PEM_read_bio_X509(bio_de(cert_pem).get(), nullptr, sem_senha, nullptr));
    if (!x) throw ilegivel("o certificado", cfg.cert, 'o');
    const std::string key_pem = common::read_file(common::utf8_path(cfg.key));
    const std::unique_ptr<EVP_PKEY, Libera> k(
        PEM_read_bio_PrivateKey(bio_de(key_pem).get(), nullptr, sem_senha, nullptr));
    if (!k) throw ilegivel("a chave", cfg.key, 'a');
    Certificado c;
    try {
        c.inicio = local_de(X509_get0_notBefore(x.get()));
        c.fim = local_de(X509_get0_notAfter(x.get()));
    } catch (const std::runtime_error&) {
        throw ilegivel("o certificado", cfg.cert, 'o');
    }
    c.chave_confere = X509_check_private_key(x.get(), k.get()) == 1;
    return c;
}

using Carimbo = std::tuple<fs::file_time_type, std::uintmax_t, fs::file_time_type, std::uintmax_t>;

Carimbo carimbo(const ContaCfg& cfg) {
    const fs::path c = common::utf8_path(cfg.cert), k = common::utf8_path(cfg.key);
    return {fs::last_write_time(c), fs::file_size(c), fs::last_write_time(k), fs::file_size(k)};
}

std::mutex mtx;
std::map<std::pair<std::string, std::string>, std::pair<Carimbo, Certificado>> lidos;
std::set<std::string> avisadas;
std::vector<std::string> avisos;

std::string data_br(const common::DateTime& t) {
    return common::format_time(t, "%d/%m/%Y");
}

std::string nome_banco(const ContaCfg& cfg) {
    const BankAdapter* ad = adapter(cfg.banco);
    return ad ? ad->nome : cfg.banco;
}

}  // namespace

Certificado ler_certificado(const ContaCfg& cfg) {
    const auto chave = std::make_pair(cfg.cert, cfg.key);
    Carimbo agora;
    try {
        agora = carimbo(cfg);
    } catch (const fs::filesystem_error&) {
        return analisar(cfg);  // read_file names what is missing
    }
    {
        std::lock_guard lock(mtx);
        const auto it = lidos.find(chave);
        if (it != lidos.end() && it->second.first == agora) return it->second.second;
    }
    Certificado c = analisar(cfg);
    std::lock_guard lock(mtx);
    lidos[chave] = {agora, c};
    return c;
}

std::string _saude_certificado(const ContaCfg& cfg, const Certificado& c,
                               const common::DateTime& agora) {
    if (!c.chave_confere) {
        throw std::runtime_error(fmt::format(
            "conta {}: a chave {} nao e a do certificado {} (valido ate {}); configure na conta "
            "no ERP a chave gerada junto com esse certificado",
            cfg.conta, _repr(cfg.key), _repr(cfg.cert), data_br(c.fim)));
    }
    if (agora >= c.fim) {
        throw std::runtime_error(fmt::format(
            "conta {}: o certificado {} venceu em {}; gere um novo no {} e troque o arquivo{}",
            cfg.conta, _repr(cfg.cert), data_br(c.fim), nome_banco(cfg),
            cfg.banco == BANCO_INTER ? " (o Inter entrega client id e secret novos junto)" : ""));
    }
    if (agora < c.inicio) {
        throw std::runtime_error(fmt::format(
            "conta {}: o certificado {} so vale a partir de {}; confira a data deste computador "
            "ou use o certificado anterior ate la",
            cfg.conta, _repr(cfg.cert), data_br(c.inicio)));
    }
    const int dias = common::days_between(agora.date, c.fim.date);
    if (dias > AVISO_CERTIFICADO_DIAS) return "";
    return fmt::format("certificado da conta {} vence em {} dias ({})", cfg.conta, dias,
                       data_br(c.fim));
}

void checar_certificado(const ContaCfg& cfg) {
    // The machine's own clock, as the bank's TLS judges it; not the cycles' clock seam.
    const std::string aviso =
        _saude_certificado(cfg, ler_certificado(cfg), common::local_time(std::time(nullptr)));
    if (aviso.empty()) return;
    {
        std::lock_guard lock(mtx);
        const std::string conta =
            fmt::format("{}\n{}\n{}\n{}", cfg.empresa, cfg.conta, cfg.banco, cfg.cert);
        if (!avisadas.insert(conta).second) return;
        avisos.push_back(aviso);
    }
    common::say(fmt::format(
        "[CERTIFICADO] {} — arquivo {}; gere o novo no {} antes disso{}", aviso, _repr(cfg.cert),
        nome_banco(cfg),
        cfg.banco == BANCO_INTER ? " (o Inter entrega client id e secret novos junto)" : ""));
}

void novo_ciclo_certificados() {
    std::lock_guard lock(mtx);
    avisadas.clear();
    avisos.clear();
}

std::vector<std::string> avisos_certificado() {
    std::lock_guard lock(mtx);
    return avisos;
}

}  // namespace tervane::billing
