#include "billing/campos.h"

namespace tervane::billing {

Json _valor(const Json& obj, const char* chave) {
    if (!obj.is_object()) return Json();
    const auto it = obj.find(chave);
    return it == obj.end() ? Json() : *it;
}

std::string _texto(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    return "";
}

std::optional<std::string> _texto_nao_vazio(const Json& v) {
    std::string t = _texto(v);
    if (t.empty()) return std::nullopt;
    return t;
}

bool _presente(const Json& v) {
    if (v.is_string() && v.get_ref<const std::string&>().empty()) return false;
    if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return false;
    if ((v.is_array() || v.is_object()) && v.empty()) return false;
    const auto d = common::decimal_from_json(v);
    return !d || *d != 0;
}

}  // namespace tervane::billing
