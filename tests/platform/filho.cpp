// The child of the process tests:
//   tervane_filho eco STATUS          standard input to standard output, "erro" to standard
//                                     error, then exit with STATUS
//   tervane_filho dorme MS            sleep, then exit 0
//   tervane_filho anexa FILE TAG N    append N records "TAG i" to FILE, one call each
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "common/files.h"
#include "platform/anexo.h"
#include "platform/argumentos.h"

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
    if (args.size() == 4 && args[0] == "anexa") {
        tervane::platform::ArquivoAnexo arquivo(tervane::common::utf8_path(args[1]));
        for (int i = 0, n = std::stoi(args[3]); i < n; ++i) {
            arquivo.anexar(args[2] + " " + std::to_string(i) + " " + std::string(60, '.') + "\n");
        }
        return 0;
    }
    std::cerr << "uso: eco STATUS | dorme MS | anexa ARQUIVO ROTULO N\n";
    return 2;
}
