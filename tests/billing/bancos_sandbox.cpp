#include "bancos_sandbox.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "agent/config/ajustes.h"
#include "billing/transporte.h"
#include "common/files.h"

extern char** environ;

namespace tervane::billing::teste {
namespace {

const fs::path SANDBOX = TERVANE_SANDBOX_DIR;

void rodar(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("falhou: " + cmd);
}

size_t guardar(char* p, size_t s, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, s * n);
    return s * n;
}

Banco iniciar(const std::string& nome, const fs::path& dir, const fs::path& certs) {
    Banco b;
    b.nome = nome;
    b.log = dir / (nome + "_requests.log");
    b.saida = dir / (nome + "_saida.txt");
    const fs::path porta = dir / (nome + ".port");
    const std::string script = (SANDBOX / "bank_sandbox.py").string();
    const std::string state = (dir / (nome + "_state.json")).string();
    const std::string pf = porta.string(), log = b.log.string(), cs = certs.string();
    std::vector<const char*> argv = {
        "/usr/bin/python3",   script.c_str(), "--bank",  nome.c_str(),  "--certs", cs.c_str(),
        "--port-file",        pf.c_str(),     "--state", state.c_str(), "--log",   log.c_str(),
        "--exit-with-parent", nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string saida = b.saida.string();
    posix_spawn_file_actions_addopen(&fa, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const int rc =
        posix_spawn(&b.pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("posix_spawn python3 falhou");
    for (int i = 0; i < 1500 && !fs::exists(porta); ++i) {
        int status = 0;
        if (waitpid(b.pid, &status, WNOHANG) == b.pid) {
            throw std::runtime_error("sandbox " + nome +
                                     " terminou: " + common::read_file(b.saida));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const Json p = common::read_json_file(porta);
    b.porta = p.at("port").get<int>();
    b.controle = p.at("control_port").get<int>();
    return b;
}

void parar(Banco& b) {
    if (b.pid <= 0) return;
    kill(b.pid, SIGTERM);
    int status = 0;
    waitpid(b.pid, &status, 0);
    b.pid = -1;
}

Json controle_http(const Banco& b, const std::string& path, const Json* corpo) {
    CURL* h = curl_easy_init();
    const std::string url = fmt::format("http://127.0.0.1:{}{}", b.controle, path);
    const std::string body = corpo ? corpo->dump() : "";
    std::string resposta;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (corpo) curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, guardar);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &resposta);
    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    if (rc != CURLE_OK || status != 200) {
        throw std::runtime_error(
            fmt::format("controle {} {}: {} {}", b.nome, path, curl_easy_strerror(rc), resposta));
    }
    return Json::parse(resposta);
}

}  // namespace

std::string Banco::url() const {
    return fmt::format("https://127.0.0.1:{}", porta);
}

std::string Banco::url_localhost() const {
    return fmt::format("https://localhost:{}", porta);
}

Json Banco::controlar(const std::string& path, const Json& corpo) const {
    return controle_http(*this, path, &corpo);
}

Json Banco::estado() const {
    return controle_http(*this, "/state", nullptr);
}

std::vector<Json> Banco::pedidos() const {
    std::vector<Json> out;
    std::ifstream in(log);
    for (std::string linha; std::getline(in, linha);) {
        if (linha.empty()) continue;
        Json j = Json::parse(linha);
        if (j.contains("method")) out.push_back(std::move(j));
    }
    return out;
}

std::vector<Json> Banco::pedidos(const std::string& metodo, const std::string& path) const {
    std::vector<Json> out;
    for (auto& p : pedidos()) {
        if (p["method"] == metodo && p["path"] == path) out.push_back(p);
    }
    return out;
}

bool Banco::recusou_handshake() const {
    // The stand-in writes the refusal after the client has already seen the connection fail.
    for (int tentativa = 0; tentativa < 50; ++tentativa) {
        std::ifstream in(log);
        for (std::string linha; std::getline(in, linha);) {
            if (linha.find("\"handshake refused\"") != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

Sandbox::Sandbox() {
    char modelo[] = "/tmp/tervane-bancos-XXXXXX";
    if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp falhou");
    dir = modelo;
    certs = dir / "certs";
    rodar(
        fmt::format("'{}' '{}' >/dev/null", (SANDBOX / "make_certs.sh").string(), certs.string()));
    c6 = iniciar("c6", dir, certs);
    inter = iniciar("inter", dir, certs);
    carregar_ajustes();
}

Sandbox::~Sandbox() {
    parar(c6);
    parar(inter);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void Sandbox::carregar_ajustes(bool com_ca) const {
    Json a{{"HOSTS",
            {{BANCO_C6, {{"H", c6.url()}, {"P", c6.url_localhost()}}},
             {BANCO_INTER, {{"H", inter.url()}, {"P", inter.url_localhost()}}}}}};
    if (com_ca) a["CA_BUNDLE"] = (certs / "ca.crt").string();
    common::write_file(dir / "ajustes.json", a.dump());
    config::carregar_ajustes(dir);
}

void Sandbox::reset() const {
    for (const Banco* b : {&c6, &inter}) {
        b->controlar("/reset");
        b->controlar("/config", {{"polls", 1},
                                 {"pending_status", 404},
                                 {"page_size", 20},
                                 {"today", "2025-03-10"},
                                 {"rate_limits", nullptr},
                                 {"claimed_pages", nullptr},
                                 {"ignored_query", Json::array()}});
    }
    carregar_ajustes();
}

std::string Sandbox::logs() const {
    std::string out;
    for (const Banco* b : {&c6, &inter}) {
        std::error_code ec;
        for (const fs::path& f : {b->saida, b->log}) {
            if (fs::exists(f, ec)) out += "--- " + f.string() + "\n" + common::read_file(f);
        }
    }
    return out;
}

ContaCfg Sandbox::conta(const std::string& banco) const {
    const bool inter_ = banco == BANCO_INTER;
    ContaCfg c;
    c.empresa = 1;
    c.conta = inter_ ? "0002" : "0001";
    c.banco = banco;
    c.carteira = "1";
    c.amb = "H";
    c.cid = "cid-" + c.conta;
    c.csec = "s3cr3t+/=";
    const std::string nome = inter_ ? "inter-client" : "c6-client";
    c.cert = (certs / (nome + ".crt")).string();
    c.key = (certs / (nome + ".key")).string();
    c.host = inter_ ? inter.url() : c6.url();
    c._ctx = c6_ctx(c);
    return c;
}

Sandbox& sandbox() {
    static Sandbox s;
    return s;
}

}  // namespace tervane::billing::teste
