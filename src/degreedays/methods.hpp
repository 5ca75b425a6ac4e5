// Degree-days by each method the field uses: the sine or the triangle through the day, single
// (one curve from Tn through Tx and back) or double (today's Tn up to Tx, then down to the next
// day's minimum), with a horizontal, vertical or intermediate cutoff at the upper threshold.
//
// Every method works as the single sine does: the day's stored singles in, each operation between
// stores in the extended type, each area, fraction and value stored as a single. The sine's area
// and angle are the single sine's own (degreedays/single_sine), so the single sine with a
// horizontal cutoff gives computeDegreeDays' values bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "degreedays/single_sine.hpp"

namespace sinedd {

enum class Method : std::uint8_t { SingleSine, DoubleSine, SingleTriangle, DoubleTriangle };
enum class Cutoff : std::uint8_t { Horizontal, Vertical, Intermediate };

// One day by one method, for callers that compute many days, from several threads, and go on
// past a day the arithmetic refuses: true and the day's values, or false (a store beyond the
// single range, an operand infinite or not a number) with `result` left as it was and no error
// number set. Never throws.
//
// Tx and Tn are the day's stored values, TnNext the next day's minimum, which only the double
// methods read; a caller without one (the last day, a day before a missing one) passes Tn, which
// makes a double method's day its single method's. Of the result, DDL and DDU are the areas above
// the lower and the upper threshold (for a double method, the means of its two halves') and DD is
// the day's value between them by the cutoff. Only for the horizontal cutoff is DD the
// difference of the other two (as computeDegreeDays gives it, so it is negative when the lower
// threshold lies above the upper); the vertical and intermediate values are floored at 0.
using MethodFunction = bool (*)(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold,
                                Cutoff cutoff, DegreeDayResult& result) noexcept;

bool singleSineDay(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
                   DegreeDayResult& result) noexcept;
bool doubleSineDay(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
                   DegreeDayResult& result) noexcept;
bool singleTriangleDay(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
                       DegreeDayResult& result) noexcept;
bool doubleTriangleDay(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
                       DegreeDayResult& result) noexcept;

// The same day on either implementation of the arithmetic between stores, raising the error
// numbers of the single sine where the arithmetic refuses it (6 for a store beyond the single
// range or not a number), so that the two implementations can be held to each other.
// Instantiated for SoftExtended, and for NativeExtended where the processor has it.
template <class Real>
DegreeDayResult methodDegreeDaysIn(Method method, Cutoff cutoff, float Tx, float Tn, float TnNext,
                                   float LowerThreshold, float UpperThreshold);

// The methods and the cutoffs by the names users give them.
struct MethodEntry {
    Method method;
    std::string_view name;
    bool usesNextMinimum;
    MethodFunction day;
};
struct CutoffEntry {
    Cutoff cutoff;
    std::string_view name;
};

inline constexpr std::array<MethodEntry, 4> kMethods{{
    {Method::SingleSine, "single-sine", false, singleSineDay},
    {Method::DoubleSine, "double-sine", true, doubleSineDay},
    {Method::SingleTriangle, "single-triangle", false, singleTriangleDay},
    {Method::DoubleTriangle, "double-triangle", true, doubleTriangleDay},
}};
inline constexpr std::array<CutoffEntry, 3> kCutoffs{{
    {Cutoff::Horizontal, "horizontal"},
    {Cutoff::Vertical, "vertical"},
    {Cutoff::Intermediate, "intermediate"},
}};

// Every combination of a method and a cutoff, once, method by method in the order above.
struct Combination {
    Method method;
    Cutoff cutoff;
    std::string_view methodName;
    std::string_view cutoffName;
    MethodFunction day;
};
inline constexpr std::size_t kCombinationCount = kMethods.size() * kCutoffs.size();

namespace detail {
consteval std::array<Combination, kCombinationCount> everyCombination() {
    std::array<Combination, kCombinationCount> table{};
    std::size_t at = 0;
    for (const MethodEntry& method : kMethods) {
        for (const CutoffEntry& cutoff : kCutoffs) {
            table[at++] = {method.method, cutoff.cutoff, method.name, cutoff.name, method.day};
        }
    }
    return table;
}
}  // namespace detail

inline constexpr std::array<Combination, kCombinationCount> kCombinations = detail::everyCombination();

// Each entry stands where its enumerator says, so that a lookup is an index, and every name is
// its own: a method or a cutoff added to the enumeration and not to its table, or twice, stops
// the build here.
consteval bool tablesAreWhole() {
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        if (static_cast<std::size_t>(kMethods[i].method) != i) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kMethods[j].name == kMethods[i].name) return false;
        }
    }
    for (std::size_t i = 0; i < kCutoffs.size(); ++i) {
        if (static_cast<std::size_t>(kCutoffs[i].cutoff) != i) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kCutoffs[j].name == kCutoffs[i].name) return false;
        }
    }
    return static_cast<std::size_t>(Method::DoubleTriangle) + 1 == kMethods.size() &&
           static_cast<std::size_t>(Cutoff::Intermediate) + 1 == kCutoffs.size();
}
static_assert(tablesAreWhole(), "every method and every cutoff once, in the order of its enumeration");
static_assert(kCombinations.size() == 12, "four methods by three cutoffs");

constexpr const Combination& combinationOf(Method method, Cutoff cutoff) {
    return kCombinations[static_cast<std::size_t>(method) * kCutoffs.size() + static_cast<std::size_t>(cutoff)];
}

// The method or cutoff of that exact name (as kMethods and kCutoffs spell them), or none.
constexpr std::optional<Method> methodNamed(std::string_view name) {
    for (const MethodEntry& entry : kMethods) {
        if (entry.name == name) return entry.method;
    }
    return std::nullopt;
}
constexpr std::optional<Cutoff> cutoffNamed(std::string_view name) {
    for (const CutoffEntry& entry : kCutoffs) {
        if (entry.name == name) return entry.cutoff;
    }
    return std::nullopt;
}

}  // namespace sinedd
