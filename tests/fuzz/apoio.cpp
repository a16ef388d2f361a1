#include "apoio.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>

#include "common/json_text.h"
#include "common/unicode.h"

namespace tervane::fuzz {

namespace {

struct Pasta {
    fs::path p =
        fs::temp_directory_path() / ("tervane-fuzz-" + std::to_string(std::random_device{}()));
    Pasta() { fs::create_directories(p); }
    ~Pasta() {
        std::error_code ec;
        fs::remove_all(p, ec);
    }
};

// Texts that only a library's own exception carries, and whole messages of the standard
// library's number conversions.
constexpr std::string_view ALHEIOS[] = {
    "json.exception.type_error",  "json.exception.invalid_iterator", "json.exception.out_of_range",
    "json.exception.other_error", "Unable to parse the string",
};
constexpr std::string_view CRUS[] = {"stoi", "stol", "stoll", "stod", "basic_string"};

}  // namespace

const fs::path& pasta() {
    static const Pasta p;
    return p.p;
}

std::string_view texto(const std::uint8_t* dados, std::size_t n) {
    return {reinterpret_cast<const char*>(dados), n};
}

std::vector<std::string> campos(std::string_view entrada, std::size_t quantos) {
    std::vector<std::string> out;
    std::size_t ini = 0;
    while (out.size() + 1 < quantos) {
        const std::size_t fim = entrada.find('\0', ini);
        if (fim == std::string_view::npos) break;
        out.emplace_back(entrada.substr(ini, fim - ini));
        ini = fim + 1;
    }
    out.emplace_back(ini <= entrada.size() ? entrada.substr(ini) : std::string_view());
    out.resize(quantos);
    return out;
}

void achado(std::string_view o_que) {
    std::fprintf(stderr, "ACHADO: %.*s\n", static_cast<int>(o_que.size()), o_que.data());
    std::abort();
}

void conferir(const std::exception& e, std::string_view entrada,
              std::initializer_list<std::string_view> segredos) {
    const std::string_view msg = e.what();
    // The parser's own message is the one a caller names its file or request beside.
    const bool do_parser = dynamic_cast<const common::ErroJson*>(&e) != nullptr;
    // A message may quote the input, which may hold the same words, or come to hold them once
    // the bytes that are not UTF-8 are dropped.
    const std::string limpa = common::drop_invalid_utf8(entrada);
    for (std::string_view a : do_parser ? std::span<const std::string_view>() : ALHEIOS) {
        if (msg.find(a) != std::string_view::npos && entrada.find(a) == std::string_view::npos &&
            limpa.find(a) == std::string::npos)
            achado(std::string("mensagem alheia: ") + e.what());
    }
    for (std::string_view a : CRUS) {
        if (msg == a) achado(std::string("mensagem alheia: ") + e.what());
    }
    for (std::string_view s : segredos) {
        if (!s.empty() && msg.find(s) != std::string_view::npos) {
            achado(std::string("segredo na mensagem: ") + e.what());
        }
    }
}

}  // namespace tervane::fuzz
