#include "common/clock.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/hora.h"

namespace tervane::common {
namespace {

using namespace std::chrono;

std::mutex seam_mutex;
std::function<DateTime()> clock_seam;
std::function<void(double)> sleep_seam;

sys_days to_sys(const Date& d) {
    return sys_days(year_month_day(year(d.year), month(static_cast<unsigned>(d.month)),
                                   day(static_cast<unsigned>(d.day))));
}

Date from_sys(sys_days s) {
    const year_month_day ymd(s);
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// gmtime_r and gmtime_s are each one system's; the standard call shares one buffer.
std::tm utc(std::time_t t) {
    static std::mutex m;
    const std::lock_guard lock(m);
    const std::tm* r = std::gmtime(&t);
    return r ? *r : std::tm{};
}

DateTime real_now() {
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const std::tm tm = platform::hora_local(t);
    const auto us = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
    return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(us)};
}

}  // namespace

DateTime local_time(std::time_t t) {
    const std::tm tm = platform::hora_local(t);
    return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

int utc_offset_minutes(const DateTime& t) {
    std::tm tm{};
    tm.tm_year = t.date.year - 1900;
    tm.tm_mon = t.date.month - 1;
    tm.tm_mday = t.date.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const std::time_t instante = std::mktime(&tm);
    if (instante == -1) return 0;
    const std::tm u = utc(instante);
    const auto local_s = to_sys(t.date) + hours(t.hour) + minutes(t.minute);
    const auto utc_s =
        to_sys({u.tm_year + 1900, u.tm_mon + 1, u.tm_mday}) + hours(u.tm_hour) + minutes(u.tm_min);
    return static_cast<int>(duration_cast<minutes>(local_s - utc_s).count());
}

std::string iso(const Date& d) {
    return fmt::format("{:04d}-{:02d}-{:02d}", d.year, d.month, d.day);
}

bool valid_date(int y, int m, int d) {
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    return year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d)))
        .ok();
}

std::optional<Date> parse_iso_date(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    int v[3] = {0, 0, 0};
    const size_t starts[3] = {0, 5, 8}, lens[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        for (size_t i = starts[k]; i < starts[k] + lens[k]; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v[k] = v[k] * 10 + (s[i] - '0');
        }
    }
    if (!valid_date(v[0], v[1], v[2])) return std::nullopt;
    return Date{v[0], v[1], v[2]};
}

Date add_days(const Date& d, int n) {
    return from_sys(to_sys(d) + days(n));
}

int days_between(const Date& from, const Date& to) {
    return static_cast<int>((to_sys(to) - to_sys(from)).count());
}

int weekday(const Date& d) {
    const unsigned iso_wd = year_month_weekday(to_sys(d)).weekday().iso_encoding();  // 1 = Monday
    return static_cast<int>(iso_wd) - 1;
}

std::string format_time(const DateTime& t, std::string_view p) {
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%' || i + 1 == p.size()) {
            out += p[i];
            continue;
        }
        switch (p[++i]) {
            case 'Y':
                out += fmt::format("{:04d}", t.date.year);
                break;
            case 'm':
                out += fmt::format("{:02d}", t.date.month);
                break;
            case 'd':
                out += fmt::format("{:02d}", t.date.day);
                break;
            case 'H':
                out += fmt::format("{:02d}", t.hour);
                break;
            case 'M':
                out += fmt::format("{:02d}", t.minute);
                break;
            case 'S':
                out += fmt::format("{:02d}", t.second);
                break;
            case 'f':
                out += fmt::format("{:06d}", t.micro);
                break;
            case '%':
                out += '%';
                break;
            default:
                out += '%';
                out += p[i];
        }
    }
    return out;
}

DateTime local_now() {
    std::function<DateTime()> seam;
    {
        std::lock_guard lock(seam_mutex);
        seam = clock_seam;
    }
    return seam ? seam() : real_now();
}

void sleep_seconds(double seconds) {
    std::function<void(double)> seam;
    {
        std::lock_guard lock(seam_mutex);
        seam = sleep_seam;
    }
    if (seam) return seam(seconds);
    if (seconds > 0) std::this_thread::sleep_for(duration<double>(seconds));
}

void set_clock(std::function<DateTime()> now) {
    std::lock_guard lock(seam_mutex);
    clock_seam = std::move(now);
}

void set_sleeper(std::function<void(double)> sleeper) {
    std::lock_guard lock(seam_mutex);
    sleep_seam = std::move(sleeper);
}

}  // namespace tervane::common
