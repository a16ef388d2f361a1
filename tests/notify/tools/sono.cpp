// Preloaded into the programs under test (LD_PRELOAD): every sleep of half a second or more
// returns at once and is written to $SONO_LOG, its length in seconds, one a line. Shorter
// sleeps are real. The programs' children (ssh) do not inherit it.
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>

namespace {

using Nanosleep = int (*)(const timespec*, timespec*);
using ClockNanosleep = int (*)(clockid_t, int, const timespec*, timespec*);

__attribute__((constructor)) void sem_heranca() {
    unsetenv("LD_PRELOAD");
}

bool registrou(const timespec* t) {
    const double s = static_cast<double>(t->tv_sec) + static_cast<double>(t->tv_nsec) / 1e9;
    if (s < 0.5) return false;
    if (const char* log = getenv("SONO_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%g\n", s);
            std::fclose(f);
        }
    }
    return true;
}

}  // namespace

extern "C" int nanosleep(const timespec* req, timespec* rem) {
    if (req && registrou(req)) return 0;
    static auto real = reinterpret_cast<Nanosleep>(dlsym(RTLD_NEXT, "nanosleep"));
    return real(req, rem);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* req, timespec* rem) {
    if (req && flags == 0 && registrou(req)) return 0;
    static auto real = reinterpret_cast<ClockNanosleep>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    return real(clock, flags, req, rem);
}
