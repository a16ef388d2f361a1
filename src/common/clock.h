#pragma once
// Local calendar and clock; tests replace the clock and the sleeper.
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tervane::common {

struct Date {
    int year = 1970, month = 1, day = 1;
    auto operator<=>(const Date&) const = default;
};

struct DateTime {
    Date date;
    int hour = 0, minute = 0, second = 0, micro = 0;
    auto operator<=>(const DateTime&) const = default;
};

std::string iso(const Date& d);                          // YYYY-MM-DD
std::optional<Date> parse_iso_date(std::string_view s);  // exactly YYYY-MM-DD, a real day
Date add_days(const Date& d, int days);
int days_between(const Date& from, const Date& to);  // to - from
int weekday(const Date& d);                          // Monday 0 .. Sunday 6
bool valid_date(int year, int month, int day);

// strftime subset: %Y %m %d %H %M %S %f (microseconds) %%.
std::string format_time(const DateTime& t, std::string_view pattern);

DateTime local_now();
// An instant (seconds since the epoch) in local time.
DateTime local_time(std::time_t t);
// Minutes east of UTC of this local time in the machine's zone (0 when it does not exist).
int utc_offset_minutes(const DateTime& t);
inline Date local_today() {
    return local_now().date;
}
void sleep_seconds(double seconds);

// Seams for tests; an empty function restores the real one.
void set_clock(std::function<DateTime()> now);
void set_sleeper(std::function<void(double)> sleeper);

}  // namespace tervane::common
