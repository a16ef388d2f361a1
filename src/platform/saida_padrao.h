#pragma once
// The standard output and error of the headless service, in a file of the data folder that
// stays under its size (rotacao.h). Windows: the service manager gives a service no standard
// handles, and the service points them at the file itself. Linux: systemd opens the file
// (StandardOutput=append:) and hands it to the process, which holds the only descriptors on
// it, so the process can rotate it as well.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/rotacao.h"

namespace tervane::platform {

// Standard output and error appended to the file from here on, each write as it comes.
void apontar_saida_padrao(const std::filesystem::path& arquivo);

// When standard output is the file and it has reached the limit: rotates it and points those
// of standard output and error that wrote to it at the new file. Standard output anywhere
// else (a console, a wrapper's own file, the journal) is left alone.
void rodar_saida_padrao(const std::filesystem::path& arquivo, const Rotacao& r);

namespace detail {

// Which file a descriptor or a path is, and its size.
struct Identidade {
    uint64_t volume, indice, tamanho;
    bool mesmo(const Identidade& o) const { return volume == o.volume && indice == o.indice; }
};
// Of standard output (1) or error (2), when it is a file on disk.
std::optional<Identidade> identidade_fluxo(int fluxo);
std::optional<Identidade> identidade(const std::filesystem::path& arquivo);
// Standard output (1) or error (2) appended to the file from here on.
void apontar(int fluxo, const std::filesystem::path& arquivo);

}  // namespace detail

}  // namespace tervane::platform
