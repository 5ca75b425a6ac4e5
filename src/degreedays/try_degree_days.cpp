#include "degreedays/try_degree_days.hpp"

#include <cmath>
#include <mutex>

#include "core/errors.hpp"

namespace sinedd {

namespace {

// Below these bounds the threshold's position on the wave stays under 2^51 / 2^-20 x 2 = 2^72
// half-ranges, and the area of the wave under 2^53: far inside the single range, so that no
// store can overflow and no operand is infinite or not a number.
constexpr float kModerate = 0x1p50f;
constexpr float kNarrowestRange = 0x1p-20f;

}  // namespace

std::mutex& raisingLock() noexcept {
    static std::mutex lock;
    return lock;
}

bool cannotFail(float Tx, float Tn, float LowerThreshold, float UpperThreshold) noexcept {
    // The range as the day stores it; a difference of two singles this moderate is finite.
    const float range = Tx - Tn;
    const bool moderate = std::fabs(Tx) < kModerate && std::fabs(Tn) < kModerate &&
                          std::fabs(LowerThreshold) < kModerate && std::fabs(UpperThreshold) < kModerate;
    return moderate && (range == 0.0f || std::fabs(range) >= kNarrowestRange);
}

bool tryDegreeDays(float Tx, float Tn, float LowerThreshold, float UpperThreshold, DegreeDayResult& result) noexcept {
    if (cannotFail(Tx, Tn, LowerThreshold, UpperThreshold)) {
        result = computeDegreeDays(Tx, Tn, LowerThreshold, UpperThreshold);
        return true;
    }
    const std::lock_guard<std::mutex> hold(raisingLock());
    try {
        result = computeDegreeDays(Tx, Tn, LowerThreshold, UpperThreshold);
        return true;
    } catch (const RunError&) {
        // The number the failure left is nobody's: no run is in progress to report it.
        clearErrorNumber();
        return false;
    }
}

}  // namespace sinedd
