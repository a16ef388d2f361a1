// The child of the process tests:
//   tervane_filho eco STATUS          standard input to standard output, "erro" to standard
//                                     error, then exit with STATUS
//   tervane_filho dorme MS            sleep, then exit 0
//   tervane_filho anexa FILE TAG N    append N records "TAG i" to FILE, one call each
//   tervane_filho rotativo FILE TAG N LIMIT OLDER
//                                     the same, rotating FILE at LIMIT bytes with OLDER kept
//   tervane_filho saida FILE TAG N LIMIT OLDER
//                                     standard output and error pointed at FILE, N records
//                                     written to them in turn, FILE rotated as the service does
//   tervane_filho fora FILE LIMIT     rotation of FILE asked for while standard output is
//                                     elsewhere, then "fora" written to it
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "common/files.h"
#include "platform/anexo.h"
#include "platform/argumentos.h"
#include "platform/rotacao.h"
#include "platform/saida_padrao.h"

int main(int argc, char** argv) {
    const auto args = tervane::platform::argumentos(argc, argv);
    if (args.size() == 2 && args[0] == "eco") {
        // Text mode on Windows: the tests send no line breaks.
        std::string in;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) in.append(buf, n);
        std::fwrite(in.data(), 1, in.size(), stdout);
        std::fflush(stdout);
        std::fputs("erro", stderr);
        return std::stoi(args[1]);
    }
    if (args.size() == 2 && args[0] == "dorme") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args[1])));
        return 0;
    }
    const auto registro = [&](int i) {
        return args[2] + " " + std::to_string(i) + " " + std::string(60, '.') + "\n";
    };
    if (args.size() == 4 && args[0] == "anexa") {
        tervane::platform::ArquivoAnexo arquivo(tervane::common::utf8_path(args[1]));
        for (int i = 0, n = std::stoi(args[3]); i < n; ++i) arquivo.anexar(registro(i));
        return 0;
    }
    if (args.size() == 6 && (args[0] == "rotativo" || args[0] == "saida")) {
        const auto arquivo = tervane::common::utf8_path(args[1]);
        const tervane::platform::Rotacao r{static_cast<uint64_t>(std::stoull(args[4])),
                                           std::stoi(args[5])};
        const int n = std::stoi(args[3]);
        if (args[0] == "rotativo") {
            tervane::platform::LogRotativo log(arquivo, r);
            for (int i = 0; i < n; ++i) log.anexar(registro(i));
            return 0;
        }
        tervane::platform::apontar_saida_padrao(arquivo);
        for (int i = 0; i < n; ++i) {
            tervane::platform::rodar_saida_padrao(arquivo, r);
            std::FILE* f = i % 2 ? stderr : stdout;
            std::fputs(registro(i).c_str(), f);
            std::fflush(f);
        }
        return 0;
    }
    if (args.size() == 3 && args[0] == "fora") {
        tervane::platform::rodar_saida_padrao(tervane::common::utf8_path(args[1]),
                                              {static_cast<uint64_t>(std::stoull(args[2])), 3});
        std::fputs("fora", stdout);
        return 0;
    }
    std::cerr << "uso: eco STATUS | dorme MS | anexa ARQUIVO ROTULO N | rotativo|saida ARQUIVO "
                 "ROTULO N LIMITE ANTIGOS | fora ARQUIVO LIMITE\n";
    return 2;
}
