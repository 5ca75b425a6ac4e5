// The software extended type against the x87 at full size, too long for `make test`, run by
// `make exhaustive` on a machine that has both: 10^8 operands of each operation, 10^7 days of the
// degree-day kernel, 2 x 10^6 number texts through the rule, and every single's decimal digits
// from two 64-bit limbs and from the compiler's 128-bit integer. It prints what it went through
// and every difference it meets (at most a few), and fails when there is one.
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/extended.hpp"
#include "degreedays/single_sine.hpp"
#include "files/text_to_number.hpp"
#include "output/field_format.hpp"
#include "support/extended_operations.hpp"
#include "support/samples.hpp"

namespace {

using namespace sinedd;

// Held around the printf so that lines reported by different threads do not mix. The count below
// needs no lock, being atomic.
std::mutex g_printing;
// Counts the differences not printed too, since main takes the exit status from it.
std::atomic<long> g_differences{0};

void difference(const std::string& what) {
    // The increment hands each caller a number of its own, so exactly the first 20 get printed
    // even when threads meet differences together. Later ones are still counted but return before
    // taking the lock.
    const long seen = ++g_differences;
    if (seen > 20) return;
    const std::lock_guard<std::mutex> lock(g_printing);
    std::printf("DIFFERENCE %s\n", what.c_str());
}

// `count` items split among the threads, each thread its own stream.
void inParallel(unsigned threads, std::uint64_t count, const std::function<void(std::uint64_t, std::uint64_t, std::uint64_t)>& work) {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        // Multiplying before dividing leaves no gap or overlap between neighbouring ranges: 10
        // items on 3 threads give 0 to 3, 3 to 6 and 6 to 10, each end excluded. The number t is
        // copied because the loop goes on changing it; work can be held by reference because the
        // joins below come before the return.
        workers.emplace_back([=, &work] { work(t, count * t / threads, count * (t + 1) / threads); });
    }
    for (std::thread& worker : workers) worker.join();
}

// Sign and exponent, then the significand, in hexadecimal: 1.0 reads 3fff:8000000000000000. A
// decimal rendering could hide a difference in the last bit.
std::string shown(ExtendedBits bits) {
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016llx", bits.signAndExponent, static_cast<unsigned long long>(bits.significand));
    return text;
}

#if SINEDD_HAS_NATIVE_EXTENDED
void everyOperation(unsigned threads) {
    constexpr std::uint64_t kSamples = 100000000;
    for (const testing::Operation operation : testing::kOperations) {
        const auto start = std::chrono::steady_clock::now();
        inParallel(threads, kSamples, [operation](std::uint64_t t, std::uint64_t begin, std::uint64_t end) {
            // The seed is made of the operation and the thread number alone, and the index i only
            // counts draws. Which operands are tried therefore depends on the number of threads,
            // which matters when repeating a run to meet a difference again.
            testing::FixedStream stream(0xE7E7E7E700000000ull + (static_cast<std::uint64_t>(operation) << 8) + t);
            for (std::uint64_t i = begin; i < end; ++i) {
                ExtendedBits a;
                ExtendedBits b;
                testing::drawOperands(stream, operation, a, b);
                const ExtendedBits soft = testing::applyOperation<SoftExtended>(operation, a, b);
                const ExtendedBits native = testing::applyOperation<NativeExtended>(operation, a, b);
                if (!(soft == native)) {
                    difference(std::string(testing::operationName(operation)) + " of " + shown(a) + " and " + shown(b) +
                               ": " + shown(soft) + " in software, " + shown(native) + " on the x87");
                }
            }
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %llu operands through both types (%.1f s)\n", testing::operationName(operation),
                    static_cast<unsigned long long>(kSamples), seconds);
    }
}

// Turns a day's result into text that can be compared whole. The singles go in as bit patterns
// (1.0 is 3f800000), so 0 and -0 count as different and a NaN matches the same NaN. An error
// becomes an outcome as well: both types must raise the same number. Anything thrown other than a
// RunError would leave the worker thread and end the program.
template <class Real>
std::string dayOutcome(const testing::Day& day) {
    try {
        const DegreeDayResult r = computeDegreeDaysIn<Real>(day.Tx, day.Tn, day.lower, day.upper);
        char text[40];
        std::snprintf(text, sizeof text, "%08x %08x %08x", std::bit_cast<std::uint32_t>(r.DDL),
                      std::bit_cast<std::uint32_t>(r.DDU), std::bit_cast<std::uint32_t>(r.DD));
        return text;
    } catch (const RunError& error) {
        return "error " + std::to_string(error.number);
    }
}

void everyDay(unsigned threads) {
    constexpr std::uint64_t kDays = 10000000;
    inParallel(threads, kDays, [](std::uint64_t t, std::uint64_t begin, std::uint64_t end) {
        testing::FixedStream stream(0xDA7DA7DA00000000ull + t);
        for (std::uint64_t i = begin; i < end; ++i) {
            // Drawn once and given to both types, so that they see the same day.
            const testing::Day day = testing::dayFrom(stream);
            const std::string soft = dayOutcome<SoftExtended>(day);
            const std::string native = dayOutcome<NativeExtended>(day);
            if (soft != native) {
                char what[200];
                // %a writes the inputs exactly, and widening a single to double loses nothing, so
                // the day can be rebuilt from the message.
                std::snprintf(what, sizeof what, "day %a %a thresholds %a %a: %s in software, %s on the x87",
                              static_cast<double>(day.Tx), static_cast<double>(day.Tn), static_cast<double>(day.lower),
                              static_cast<double>(day.upper), soft.c_str(), native.c_str());
                difference(what);
            }
        }
    });
    std::printf("%llu days through the kernel on both types\n", static_cast<unsigned long long>(kDays));
}

// As with dayOutcome, a raised error takes the place of the value, so a text that one type
// converts and the other refuses shows up as a difference.
template <class Real>
std::string textOutcome(const std::string& text) {
    try {
        char shownValue[24];
        std::snprintf(shownValue, sizeof shownValue, "%a", textToNumberIn<Real>(text));
        return shownValue;
    } catch (const RunError& error) {
        return "error " + std::to_string(error.number);
    }
}

void everyText(unsigned threads) {
    constexpr std::uint64_t kTexts = 2000000;
    inParallel(threads, kTexts, [](std::uint64_t t, std::uint64_t begin, std::uint64_t end) {
        testing::FixedStream stream(0x7E77E77E00000000ull + t);
        for (std::uint64_t i = begin; i < end; ++i) {
            const std::string text = testing::numberText(stream);
            const std::string soft = textOutcome<SoftExtended>(text);
            const std::string native = textOutcome<NativeExtended>(text);
            if (soft != native) difference("\"" + text + "\": " + soft + " in software, " + native + " on the x87");
        }
    });
    std::printf("%llu number texts through the rule on both types\n", static_cast<unsigned long long>(kTexts));
}
#endif

#if defined(__SIZEOF_INT128__)
void everySinglesDigits(unsigned threads) {
    // The range is the bit patterns themselves, so the stream number goes unused. Both the count
    // and the loop variable need 64 bits, as 2^32 does not fit in 32.
    inParallel(threads, std::uint64_t{1} << 32, [](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t bits = begin; bits < end; ++bits) {
            const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
            // Infinities and NaNs have no decimal digits. Both zeros and the subnormals stay in.
            if (!std::isfinite(value)) continue;
            const DecimalForm limbs = decimalFormIn<TwoLimbs>(value);
            const DecimalForm native = decimalFormIn<NativeUint128>(value);
            // The counts are compared first, so the digit strings are built only when their
            // lengths agree, and just the first count characters are looked at.
            if (limbs.count != native.count || limbs.exponent != native.exponent || limbs.negative != native.negative ||
                std::string(limbs.digits, static_cast<std::size_t>(limbs.count)) !=
                    std::string(native.digits, static_cast<std::size_t>(native.count))) {
                char what[80];
                std::snprintf(what, sizeof what, "single %08llx: its digits from two limbs differ",
                              static_cast<unsigned long long>(bits));
                difference(what);
            }
        }
    });
    std::printf("every single's decimal digits from two limbs and from the compiler's 128 bits\n");
}
#endif

}  // namespace

int main() {
    // hardware_concurrency may return 0 when it cannot tell. With no threads inParallel would
    // start no worker, and the run would report 0 differences having compared nothing.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
#if SINEDD_HAS_NATIVE_EXTENDED
    everyOperation(threads);
    everyDay(threads);
    everyText(threads);
#else
    std::printf("no x87 here: the software type is held to its hashes by the unit tests\n");
#endif
#if defined(__SIZEOF_INT128__)
    everySinglesDigits(threads);
#endif
    // Each check joins its workers before returning, so this count is final.
    const long differences = g_differences.load();
    std::printf("%ld differences\n", differences);
    // The status is 0 or 1 and not the count itself, because POSIX systems keep only its low eight
    // bits: 256 differences would look like success.
    return differences == 0 ? 0 : 1;
}
