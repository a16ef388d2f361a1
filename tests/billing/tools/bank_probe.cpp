// One token request through the bank transport, for the tests of its TLS set-up on either
// system (the Windows build has no Firebird client to run a cycle with):
//   bank-probe <data_dir> <c6|inter> <host> <cert.pem> <key.pem>
// prints {"ok", "info"}: the token's lifetime, or the failure's message.
#include <fmt/format.h>

#include <iostream>

#include "agent/config/ajustes.h"
#include "billing/transporte.h"
#include "common/json_text.h"
#include "platform/argumentos.h"

namespace {

using namespace tervane;

int pedir(const std::vector<std::string>& a) {
    config::carregar_ajustes(a[0]);
    billing::ContaCfg cfg;
    cfg.conta = "probe";
    cfg.banco = a[1];
    cfg.host = a[2];
    cfg.cert = a[3];
    cfg.key = a[4];
    cfg.cid = "probe-id";
    cfg.csec = "probe-secret";
    cfg._ctx = billing::c6_ctx(cfg);
    const billing::Token t =
        cfg.banco == "inter" ? billing::pedir_token_inter(cfg) : billing::pedir_token_c6(cfg);
    std::cout
        << common::Json{{"ok", true}, {"info", fmt::format("expira em {} s", t.segundos)}}.dump()
        << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = platform::argumentos(argc, argv);
    if (args.size() != 5) {
        std::cerr << "uso: bank-probe <data_dir> <c6|inter> <host> <cert.pem> <key.pem>\n";
        return 2;
    }
    try {
        return pedir(args);
    } catch (const std::exception& e) {
        std::cout << common::Json{{"ok", false}, {"info", e.what()}}.dump() << "\n";
        return 1;
    }
}
