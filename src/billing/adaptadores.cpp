#include "billing/c6.h"
#include "billing/inter.h"
#include "billing/transporte.h"

namespace tervane::billing {
namespace {

struct Linha {
    const char* banco;
    BankAdapter adaptador;
};

const Linha ADAPTER[] = {
    {BANCO_C6, {"C6", PRAZO_C6, pedir_token_c6, emitir_c6, consultar_c6}},
    {BANCO_INTER, {"Inter", PRAZO_INTER, pedir_token_inter, emitir_inter, consultar_inter}},
};

}  // namespace

const BankAdapter* adapter(const std::string& banco) {
    for (const auto& l : ADAPTER) {
        if (banco == l.banco) return &l.adaptador;
    }
    return nullptr;
}

}  // namespace tervane::billing
