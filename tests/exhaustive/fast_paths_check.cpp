// Every input of the number paths that have a fast twin, through both: too long for `make test`,
// run by `make exhaustive`. It prints what it went through and every difference it meets (at
// most a few of each kind), and fails when there is one.
//
// - Every single (all 2^32 bit patterns), laid out in the day line's value field through the
//   cache of number texts and without it. A value that raises must raise the same number both
//   ways.
// - Every plain decimal of one to seven digits, with the point anywhere or nowhere and with no
//   sign, "-" or "+": the fast case of the text-to-number rule, and the rule itself, which a
//   blank after the digits sends the general way.
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "files/text_to_number.hpp"
#include "output/field_format.hpp"
#include "output/report.hpp"

namespace {

using namespace sinedd;

std::mutex g_printing;
std::atomic<long> g_differences{0};

void difference(const std::string& what) {
    const long seen = ++g_differences;
    if (seen > 20) return;
    const std::lock_guard<std::mutex> lock(g_printing);
    std::printf("DIFFERENCE %s\n", what.c_str());
}

// The value field of a day line, every single: the cached text is the general layout's.
void everySingle(unsigned threads) {
    const NumericField field = kValuePiece.field.numeric;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([t, threads, field] {
            NumberFieldCache cache;
            const std::uint64_t begin = (std::uint64_t{1} << 32) * t / threads;
            const std::uint64_t end = (std::uint64_t{1} << 32) * (t + 1) / threads;
            char general[kLongestNumberField];
            char cached[kLongestNumberField];
            for (std::uint64_t bits = begin; bits < end; ++bits) {
                const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                std::size_t g = 0;
                std::size_t c = 0;
                int raisedG = 0;
                int raisedC = 0;
                try {
                    g = formatNumberField(general, field, value);
                } catch (const RunError& error) {
                    raisedG = error.number;
                }
                try {
                    c = formatNumberField(cached, field, value, cache);
                } catch (const RunError& error) {
                    raisedC = error.number;
                }
                if (raisedG != raisedC || g != c || std::string_view(general, g) != std::string_view(cached, c)) {
                    char what[160];
                    std::snprintf(what, sizeof what, "single %08llx: \"%.*s\" (!%d) laid out, \"%.*s\" (!%d) cached",
                                  static_cast<unsigned long long>(bits), static_cast<int>(g), general, raisedG,
                                  static_cast<int>(c), cached, raisedC);
                    difference(what);
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
}

// Plain decimals of `digits` digits whose first digit is `lead`, with every place of the point
// and every sign.
long plainDecimals(int digits, int lead) {
    long count = 0;
    long limit = 1;
    for (int i = 1; i < digits; ++i) limit *= 10;
    char text[16];
    char general[16];
    for (long rest = 0; rest < limit; ++rest) {
        char body[8];
        body[0] = static_cast<char>('0' + lead);
        long r = rest;
        for (int i = digits - 1; i >= 1; --i) {
            body[i] = static_cast<char>('0' + r % 10);
            r /= 10;
        }
        for (int point = -1; point <= digits; ++point) {
            for (const char sign : {'\0', '-', '+'}) {
                int n = 0;
                if (sign != '\0') text[n++] = sign;
                for (int i = 0; i <= digits; ++i) {
                    if (i == point) text[n++] = '.';
                    if (i < digits) text[n++] = body[i];
                }
                const std::string_view plain(text, static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) general[i] = text[i];
                general[n] = ' ';
                const double fast = textToNumber(plain);
                const double slow = textToNumber(std::string_view(general, static_cast<std::size_t>(n) + 1));
                ++count;
                if (std::bit_cast<std::uint64_t>(fast) != std::bit_cast<std::uint64_t>(slow)) {
                    char what[120];
                    std::snprintf(what, sizeof what, "text \"%.*s\": %a by the fast case, %a by the rule", n, text, fast,
                                  slow);
                    difference(what);
                }
            }
        }
    }
    return count;
}

void everyPlainDecimal(unsigned threads) {
    std::atomic<long> count{0};
    std::atomic<int> next{0};
    // Work items: (digits, lead digit), the longest first.
    std::vector<std::pair<int, int>> items;
    for (int digits = 7; digits >= 1; --digits) {
        for (int lead = 0; lead <= 9; ++lead) items.push_back({digits, lead});
    }
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < static_cast<int>(items.size()); i = next++) {
                count += plainDecimals(items[static_cast<std::size_t>(i)].first, items[static_cast<std::size_t>(i)].second);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::printf("plain decimals: %ld texts\n", count.load());
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const unsigned threads = std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1;
    std::printf("%u threads\n", threads);
    auto start = std::chrono::steady_clock::now();
    everyPlainDecimal(threads);
    std::printf("  %.1f s\n", secondsSince(start));
    start = std::chrono::steady_clock::now();
    everySingle(threads);
    std::printf("singles: 4294967296 values in the day line's value field\n  %.1f s\n", secondsSince(start));
    const long differences = g_differences.load();
    std::printf("%ld difference%s\n", differences, differences == 1 ? "" : "s");
    return differences == 0 ? 0 : 1;
}
