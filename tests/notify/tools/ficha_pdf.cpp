// ficha_pdf CANDIDATO.json SAIDA.pdf [--loja NOME] [--dados PASTA] [--vezes N]
// Reads a Candidato as JSON and draws its charge sheet with gera_pdf; --dados reads the
// deployment settings of that folder, --vezes draws the same sheet N times (for timing).
#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "agent/config/ajustes.h"
#include "candidato_json.h"
#include "common/files.h"
#include "notify/boleto_pdf.h"

int main(int argc, char** argv) {
    try {
        if (argc < 3) throw std::runtime_error("uso: ficha_pdf CANDIDATO.json SAIDA.pdf [opções]");
        std::optional<std::string> loja;
        long vezes = 1;
        for (int i = 3; i < argc; i += 2) {
            const std::string_view opcao = argv[i];
            if (i + 1 == argc) throw std::runtime_error(fmt::format("{} sem valor", opcao));
            if (opcao == "--loja") {
                loja = argv[i + 1];
            } else if (opcao == "--dados") {
                tervane::config::carregar_ajustes(argv[i + 1]);
            } else if (opcao == "--vezes") {
                vezes = std::stol(argv[i + 1]);
            } else {
                throw std::runtime_error(fmt::format("opção desconhecida: {}", opcao));
            }
        }
        const tervane::notify::Candidato c =
            tervane::teste::candidato_json(tervane::common::read_json_file(argv[1]));
        for (long n = 0; n < vezes; ++n) tervane::notify::gera_pdf(c, argv[2], loja);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
