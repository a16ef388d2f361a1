#pragma once
// Banco Inter, billing API v3: asynchronous registration and the received list.
#include <optional>
#include <string>
#include <vector>

#include "billing/types.h"

namespace tervane::billing {

inline constexpr const char* MINIMO_INTER = "2.50";
inline constexpr int TENTATIVAS_DETALHE = 8;
inline constexpr double PAUSA_DETALHE = 1.5;  // seconds after each detail poll
inline constexpr int ITENS_POR_PAGINA_INTER = 100;
// Bound on a list walk, against an answer whose page count never ends.
inline constexpr int MAX_PAGINAS_INTER = 500;
// A list filtered by one reference is one page; a few more allow for small pages, and a bank
// that claims more does not hold the issue cycle for minutes under its rate budget.
inline constexpr int MAX_PAGINAS_REFERENCIA = 3;
// numDiasAgenda: 30 by default, published range 0 to 60.
inline constexpr Prazo PRAZO_INTER{30, 60};
inline constexpr size_t EMAIL_MAX_INTER = 50;
inline constexpr size_t NOSSO_MAX_INTER = 11;

Emissao emitir_inter(const ContaCfg& cfg, const std::string& token, const BoletoPendente& b);
// The charges received within the period, every page of the list.
Pagos consultar_inter(const ContaCfg& cfg, const std::string& token, const Periodo& periodo);

struct DetalheInter {
    std::string nosso, linha, pix;  // all empty while Inter has not assigned the number
};
// The numbers of a detail answer; all empty while Inter has not assigned the number.
DetalheInter _ler_detalhe_inter(const Json& d);
DetalheInter _inter_detalhe(const ContaCfg& cfg, const std::string& token,
                            const std::string& codigo, int tentativas = TENTATIVAS_DETALHE);

// codigoSolicitacao of a charge already made with this reference and due date, in any state;
// a list answered other than 200 fails (no create may follow), a match without a code counts
// as none.
std::optional<std::string> _inter_por_seunumero(const ContaCfg& cfg, const std::string& token,
                                                const std::string& ref, const Date& vencimento);

// The request body, keys in the bank's order.
Json _corpo_inter(const ContaCfg& cfg, const BoletoPendente& b);

}  // namespace tervane::billing
