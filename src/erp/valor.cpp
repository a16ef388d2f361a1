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

}  // namespace tervane::erp
