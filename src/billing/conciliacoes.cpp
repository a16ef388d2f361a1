#include "billing/conciliacoes.h"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "agent/config/paths.h"
#include "common/files.h"
#include "platform/filelock.h"

namespace tervane::billing {
namespace {

namespace fs = std::filesystem;

bool da_conta(const Json& e, const ContaConciliada& c) {
    return e.is_object() && e.value("base", Json()) == c.base &&
           e.value("empresa", Json()) == c.empresa && e.value("conta", Json()) == c.conta;
}

std::optional<Date> data_de(const Json& e) {
    const Json ate = e.is_object() ? e.value("ate", Json()) : Json();
    return ate.is_string() ? common::parse_iso_date(ate.get<std::string>()) : std::nullopt;
}

}  // namespace

fs::path arquivo_conciliacoes() {
    return config::data_dir() / "conciliacao.json";
}

Json ler_conciliacoes(const fs::path& arquivo) {
    std::error_code ec;
    if (!fs::exists(arquivo, ec)) return Json::array();
    Json doc;
    try {
        doc = common::read_json_file(arquivo);
    } catch (const common::ErroJson& e) {
        throw std::runtime_error(fmt::format("{}: {}", common::utf8_name(arquivo), e.what()));
    }
    if (!doc.is_array()) {
        throw std::runtime_error(
            fmt::format("{}: deve conter uma lista de contas", common::utf8_name(arquivo)));
    }
    return doc;
}

std::optional<Date> concluida_em(const Json& datas, const ContaConciliada& conta) {
    for (const Json& e : datas) {
        if (da_conta(e, conta)) return data_de(e);
    }
    return std::nullopt;
}

void gravar_conciliacao(const fs::path& arquivo, const ContaConciliada& conta, const Date& ate,
                        const Date& poda) {
    fs::path nome_trava = arquivo;
    const auto trava = platform::FileLock::lock(nome_trava.replace_extension(".lock"));
    Json antes = Json::array();
    try {
        antes = ler_conciliacoes(arquivo);
    } catch (const std::exception&) {
        // What cannot be read is no date at all: replaced by what is known now.
    }
    Json depois = Json::array();
    for (Json& e : antes) {
        const auto d = data_de(e);
        if (d && *d >= poda && !da_conta(e, conta)) depois.push_back(std::move(e));
    }
    depois.push_back({{"base", conta.base},
                      {"empresa", conta.empresa},
                      {"conta", conta.conta},
                      {"ate", common::iso(ate)}});
    common::write_file(arquivo, common::json_indent(depois));
}

}  // namespace tervane::billing
