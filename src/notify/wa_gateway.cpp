#include "notify/wa_gateway.h"

#include <fmt/format.h>

#include "agent/config/ajustes.h"
#include "common/clock.h"
#include "common/json_text.h"
#include "common/unicode.h"
#include "platform/processo.h"

namespace tervane::notify::wa {
namespace {

std::string texto(const std::string& bytes) {
    return common::drop_invalid_utf8(bytes);
}

// How a failed start or a time-out reads in the failure text: kind('message').
std::string excecao(std::string_view tipo, std::string_view msg) {
    return fmt::format("excecao: {}({:?})", tipo, msg);
}

double pausa(const std::vector<double>& pausas, int n) {
    if (pausas.empty()) return 0;
    return pausas[std::min(static_cast<size_t>(n - 1), pausas.size() - 1)];
}

}  // namespace

std::optional<std::string> wa_num(std::initializer_list<std::optional<std::string_view>> fones) {
    for (const auto& f : fones) {
        std::string d = common::only_digits(f.value_or(""));
        d.erase(
            0, d.find_first_not_of('0') == std::string::npos ? d.size() : d.find_first_not_of('0'));
        if (d.rfind("55", 0) == 0 && (d.size() == 12 || d.size() == 13)) d.erase(0, 2);
        if (d.size() == 11 && d[2] == '9') return "55" + d + "@c.us";
    }
    return std::nullopt;
}

std::string _pedido(std::string_view to, std::string_view message) {
    common::Json j = common::Json::object();
    j["to"] = common::drop_invalid_utf8(to);
    j["message"] = common::drop_invalid_utf8(message);
    return common::json_compact(j, common::Ascii::keep);
}

std::vector<std::string> _comando() {
    return {"ssh",
            "-p",
            config::ajuste("GW_PORT_SSH"),
            "-o",
            "BatchMode=yes",
            "-o",
            "ConnectTimeout=20",
            "root@" + config::ajuste("GW_HOST"),
            fmt::format("curl -s -X POST {}/send-message -H 'Content-Type: application/json' -d @-",
                        GW_URL)};
}

Envio enviar(std::string_view to, std::string_view message, int tentativas,
             const std::vector<double>& pausas) {
    platform::Comando cmd{_comando(), _pedido(to, message), std::chrono::seconds(LIMITE_S)};
    const int n_max = std::max(tentativas, 1);
    std::string falha;
    for (int n = 1; n <= n_max; ++n) {
        try {
            const auto r = platform::executar(cmd);
            const std::string saida = texto(r.saida);
            if (r.esgotado) {
                falha = excecao("TempoEsgotado",
                                fmt::format("ssh passou de {} s e foi encerrado", LIMITE_S));
            } else if (saida.find(MARCA_SUCESSO) != std::string::npos) {
                return {true, n == 1 ? saida : fmt::format("{} (apos {} tentativa(s))", saida, n)};
            } else {
                falha = saida.empty() ? texto(r.erro) : saida;
            }
        } catch (const std::exception& e) {
            falha = excecao("ErroInicio", e.what());
        }
        if (n < n_max) common::sleep_seconds(pausa(pausas, n));
    }
    return {false, falha};
}

}  // namespace tervane::notify::wa
