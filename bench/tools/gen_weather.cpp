// Writes a deterministic weather file of N days: gen_weather <days> <path>
// Station header of eight fields, the heading line, then M/D/YYYY,DOY,Tx,Tn with CR LF;
// temperatures follow the seasons with day-to-day noise, always Tx > Tn.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t g_state = 0x9E3779B97F4A7C15ull;

// xorshift64*: the same sequence on every machine.
double uniform() {
    g_state ^= g_state >> 12;
    g_state ^= g_state << 25;
    g_state ^= g_state >> 27;
    return static_cast<double>((g_state * 0x2545F4914F6CDD1Dull) >> 11) / 9007199254740992.0;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_weather <days> <path>\n");
        return 2;
    }
    const long days = std::atol(argv[1]);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::fputs("Bench Station,38.5,-121.7,18,1900,0,0,0\r\nCalDate,DOY,Tmax,Tmin\r\n", out);
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 1900, month = 0, day = 1, dayOfYear = 1;
    for (long i = 0; i < days; ++i) {
        const double season = std::sin((dayOfYear - 110) * 2 * M_PI / 365.25);
        const double mean = 60 + 18 * season + 6 * (uniform() - 0.5);
        const double range = 12 + 10 * uniform();
        const double tx = std::round((mean + range / 2) * 10) / 10;
        const double tn = std::round((mean - range / 2) * 10) / 10;
        std::fprintf(out, "%d/%d/%d,%d,%.1f,%.1f\r\n", month + 1, day, year, dayOfYear, tx, tn);
        const int length = kMonthDays[month] + (month == 1 && leap(year) ? 1 : 0);
        ++dayOfYear;
        if (++day > length) {
            day = 1;
            if (++month == 12) {
                month = 0;
                ++year;
                dayOfYear = 1;
            }
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
