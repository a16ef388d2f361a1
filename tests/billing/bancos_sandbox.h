#pragma once
// The bank stand-ins of sandbox/ as child processes over real mutual TLS, for the tests.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "billing/types.h"

namespace tervane::billing::teste {

namespace fs = std::filesystem;

// One stand-in (bank_sandbox.py) and its plain-HTTP control port.
struct Banco {
    std::string nome;  // "c6" or "inter"
    int porta = 0, controle = 0;
    pid_t pid = -1;
    fs::path log, saida;

    std::string url() const;            // https://127.0.0.1:<port>
    std::string url_localhost() const;  // the same server under its other certified name
    // POST to the control interface; throws unless it answers 200.
    Json controlar(const std::string& path, const Json& corpo = Json::object()) const;
    Json estado() const;  // charges, tokens and settings
    // The requests it received, in order (handshake refusals are left out).
    std::vector<Json> pedidos() const;
    std::vector<Json> pedidos(const std::string& metodo, const std::string& path) const;
    bool recusou_handshake() const;
};

// Certificates made by make_certs.sh in a temporary folder, both stand-ins on free ports,
// and ajustes.json there with HOSTS ("H" on 127.0.0.1, "P" on localhost) and CA_BUNDLE
// pointing at them, loaded into the settings.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Forgets charges, tokens, queued answers and logs; factory settings of both banks.
    void reset() const;
    // Loads ajustes.json again, optionally without the sandbox CA.
    void carregar_ajustes(bool com_ca = true) const;
    std::string logs() const;
    // A configured account with its certificate, host and TLS context.
    ContaCfg conta(const std::string& banco) const;

    fs::path dir, certs;
    Banco c6, inter;
};

// The process's sandbox, started at first use and stopped at exit.
Sandbox& sandbox();

}  // namespace tervane::billing::teste
