#include <fmt/format.h>

#include "erp/db.h"

namespace tervane::erp {

std::string text(const Value& v) {
    struct {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(const Decimal& d) const { return common::decimal_text(d); }
        std::string operator()(const Date& d) const { return common::iso(d); }
        std::string operator()(const DateTime& t) const {
            return common::format_time(t, t.micro ? "%Y-%m-%dT%H:%M:%S.%f" : "%Y-%m-%dT%H:%M:%S");
        }
    } visitor;
    return std::visit(visitor, v);
}

std::int64_t integer(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    return 0;
}

std::optional<Decimal> decimal(const Value& v) {
    if (const auto* d = std::get_if<Decimal>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return Decimal(*i);
    if (const auto* s = std::get_if<std::string>(&v)) return common::parse_decimal(*s);
    return std::nullopt;
}

}  // namespace tervane::erp
