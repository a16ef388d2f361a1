// The reconciliation's payment dates, on a clock the test sets.
#include <gtest/gtest.h>

#include "billing/conciliar.h"

using namespace tervane::billing;
using tervane::common::Date;
using tervane::common::DateTime;

namespace {

TEST(ToDate, DatePartOrToday) {
    tervane::common::set_clock([] { return DateTime{{2025, 3, 20}, 10, 30, 0}; });
    const std::pair<std::optional<std::string>, Date> casos[] = {
        {"2025-03-18", {2025, 3, 18}},
        {"2025-03-18T23:10:00-03:00", {2025, 3, 18}},
        {"2025-03-18 10:00", {2025, 3, 18}},
        {std::nullopt, {2025, 3, 20}},
        {"", {2025, 3, 20}},
        {"18/03/2025", {2025, 3, 20}},
        {"2025-02-30", {2025, 3, 20}},
        {"2025-03", {2025, 3, 20}},
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(_to_date(texto), esperado) << texto.value_or("(ausente)");
    }
    EXPECT_EQ(_hoje(), (Date{2025, 3, 20}));
    EXPECT_EQ(_agora(), (DateTime{{2025, 3, 20}, 10, 30, 0}));
    tervane::common::set_clock({});
}

}  // namespace
