#pragma once
// Child programs with standard input, captured output and a time limit. Linux: posix_spawn
// with pipes and poll, the child in its own process group so a time-out kills the whole
// tree. Windows: CreateProcess with pipes and a job object. Either way the child is always
// waited for, so none is left behind as a zombie.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace tervane::platform {

struct Comando {
    std::vector<std::string> argv;  // argv[0] is looked up in PATH
    std::string entrada;            // written to standard input, which is then closed
    std::chrono::milliseconds limite{std::chrono::seconds(60)};
};

struct Resultado {
    int status = -1;        // exit status; -1 when killed or ended by a signal
    bool esgotado = false;  // the time limit ran out and the child was killed
    std::string saida;      // standard output, as bytes
    std::string erro;       // standard error, as bytes
};

// The program could not be started (not found, not executable, no resources).
class ErroInicio : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the command to its end or to the time limit. Throws ErroInicio.
Resultado executar(const Comando& cmd);

// Id of the running process.
long id_processo();

}  // namespace tervane::platform
