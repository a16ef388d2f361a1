#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/hora.h"

using tervane::platform::hora_local;

// A service that runs while the machine's zone changes shows the new hours from the next
// minute on, as it did when every call read the zone.
TEST(HoraLocal, ZonaTrocadaValeNoMinutoSeguinte) {
    const std::time_t minuto = 1'699'999'980;  // 2023-11-14 22:13:00 UTC
    ASSERT_EQ(setenv("TZ", "UTC0", 1), 0);
    EXPECT_EQ(hora_local(minuto).tm_hour, 22);
    ASSERT_EQ(setenv("TZ", "BRT3", 1), 0);
    const std::tm depois = hora_local(minuto + 60);
    EXPECT_EQ(depois.tm_hour, 19);
    EXPECT_EQ(depois.tm_min, 14);
    EXPECT_EQ(hora_local(minuto - 86'400 * 365).tm_hour, 19);  // any other instant too
    unsetenv("TZ");
}
