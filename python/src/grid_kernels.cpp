/*
 * Runs the temperature and degree-day arithmetic over whole arrays, from inputs with byte strides
 * to outputs packed in C order. inPieces shares the flat range of elements among threads, and
 * forEachRow turns a piece into rows along the last dimension, with byte offsets into each input.
 * In degreeDays and seasonDegreeDays the days of a row are then gathered into a DayBlock, computed
 * by the DaysFunction passed in, and put back by their element numbers. seasonTotals goes another
 * way, adding daily values up by cell and season in tiles of cells. Pieces write separate elements
 * and count in locals, added to atomics at a piece's end, so no lock is needed.
 */
#include "grid_kernels.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "batch_single_sine.hpp"

namespace sinedd::grid {

namespace {

// Below this many elements a thread costs more to start than it saves.
constexpr std::size_t kElementsPerThread = 1 << 15;

// Fills the output elements of days that have no value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Runs work(begin, end) over [0, count) in up to `threads` pieces at once.
template <typename Work>
void inPieces(std::size_t count, int threads, const Work& work) {
    // The max comes before the cast, since a negative number of threads would turn into a huge
    // unsigned one. 100000 elements with 8 threads allowed make 4 pieces, as 100000 / 32768 rounds
    // up to 4.
    std::size_t pieces = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                               (count + kElementsPerThread - 1) / kElementsPerThread);
    // Small work stays on the calling thread, and no thread is started.
    if (pieces <= 1) {
        work(std::size_t{0}, count);
        return;
    }
    std::vector<std::thread> running;
    running.reserve(pieces - 1);
    // Rounded up, so that the pieces together cover count; the last one may be shorter.
    const std::size_t each = (count + pieces - 1) / pieces;
    for (std::size_t piece = 1; piece < pieces; ++piece) {
        const std::size_t begin = piece * each;
        const std::size_t end = std::min(count, begin + each);
        // Rounding up can use up the elements before the last piece is reached.
        if (begin >= end) break;
        // begin and end are copied because they change with the loop; work is held by reference,
        // which the joins below allow, as they come before this function returns.
        running.emplace_back([&work, begin, end] { work(begin, end); });
    }
    // The calling thread takes the first piece itself, so the number of threads started is one
    // less than that of pieces.
    work(std::size_t{0}, std::min(count, each));
    for (std::thread& thread : running) thread.join();
}

// The elements [begin, end) of a shape in C order, as rows along the last dimension: calls
// row(flat index of the row's first element, offsets of the first element in each array, the
// row's length), with the arrays' offsets in bytes.
template <std::size_t N, typename Row>
void forEachRow(const Shape& shape, const std::array<const StridedArray*, N>& arrays, std::size_t begin,
                std::size_t end, const Row& row) {
    // A shape without dimensions is a single element, at offset 0 in each array.
    const std::size_t dims = shape.sizes.size();
    if (dims == 0) {
        if (begin < end) {
            std::array<std::ptrdiff_t, N> offsets{};
            row(std::size_t{0}, offsets, std::size_t{1});
        }
        return;
    }
    const auto last = static_cast<std::size_t>(shape.sizes[dims - 1]);
    std::vector<std::ptrdiff_t> index(dims, 0);
    std::size_t rest = begin;
    // Splits begin into an index per dimension, the last one first, so a piece may start in the
    // middle of a row. In a shape of 3 by 4, begin = 5 gives 5 % 4 = 1 in the row and then row 1.
    for (std::size_t d = dims; d-- > 0;) {
        const auto size = static_cast<std::size_t>(shape.sizes[d]);
        index[d] = static_cast<std::ptrdiff_t>(rest % size);
        rest /= size;
    }
    std::size_t at = begin;
    while (at < end) {
        // Offsets are worked out afresh for each row from the indices, so strides may be negative,
        // or 0 where a value is repeated along a dimension.
        std::array<std::ptrdiff_t, N> offsets{};
        for (std::size_t a = 0; a < N; ++a) {
            for (std::size_t d = 0; d < dims; ++d) offsets[a] += index[d] * arrays[a]->strides[d];
        }
        // The first row may start part of the way in and the last may stop short. From 5 to 12 in
        // the shape of 3 by 4, the rows are 3 elements at 5 and 4 at 8.
        const std::size_t length = std::min(end - at, last - static_cast<std::size_t>(index[dims - 1]));
        row(at, offsets, length);
        at += length;
        // The next row: the last index back to 0, the others counted up.
        index[dims - 1] = 0;
        // Carries like an odometer: a dimension that reaches its size goes back to 0 and the one
        // before it counts up.
        for (std::size_t d = dims - 1; d-- > 0;) {
            if (++index[d] < shape.sizes[d]) break;
            index[d] = 0;
        }
    }
}

// Reads through memcpy, because byte strides may put an element at an address not aligned for T.
template <typename T>
T at(const StridedArray& array, std::ptrdiff_t offset) {
    T value;
    std::memcpy(&value, array.data + offset, sizeof value);
    return value;
}

// The days a loop gathers from a stretch of its elements, to be computed at once.
struct DayBlock {
    // The callers walk a row in stretches of this length, which is what keeps count within the
    // arrays.
    static constexpr std::size_t kDays = 64;
    float Tx[kDays], Tn[kDays], lower[kDays], upper[kDays];
    DegreeDayResult out[kDays];
    bool ok[kDays];
    std::size_t element[kDays];   // the output element of each
    // Arrays hold values up to count; what lies beyond is left from earlier stretches or was never
    // set. The callers put it back to 0 before each stretch.
    std::size_t count = 0;

    // Does not test for a full block, so a caller may add at most kDays days between resets.
    void add(float x, float n, float l, float u, std::size_t at) {
        Tx[count] = x;
        Tn[count] = n;
        lower[count] = l;
        upper[count] = u;
        element[count] = at;
        ++count;
    }

    // out and ok are filled by position in the block, not by output element; element leads back
    // from one to the other.
    void compute(DaysFunction days) {
        days(count, Tx, Tn, lower, upper, out, ok);
    }
};

// How a variable's readings become the day's values: the plausible ones, rounded to single or
// converted by the one rule.
struct ReadingRule {
    // In the unit of the readings, as it is tested against them before they are converted.
    PlausibleRange range;
    bool converted;
    TemperatureUnit from, to;

    // In both cases the result is a single, the precision the days are computed in.
    float valueOf(double x) const {
        return converted ? convertTemperature(x, from, to) : static_cast<float>(x);
    }
};

// Converts where both units are known and differ. With either one unknown the values are taken as
// they are, and the Celsius put in its place is not used, as valueOf then skips the conversion.
ReadingRule ruleOf(const Readings& readings, std::optional<TemperatureUnit> wanted) {
    const bool converted = readings.unit && wanted && *readings.unit != *wanted;
    return {plausibleRange(readings.unit), converted, readings.unit.value_or(TemperatureUnit::Celsius),
            wanted.value_or(TemperatureUnit::Celsius)};
}

// A stretch of a row of the season's days, its readings of types X and N: each day missing
// (either reading NaN), implausible (either outside its range), reversed (the maximum below the
// minimum) or computed, counted without a branch, the days to compute gathered into blocks.
template <typename X, typename N>
void seasonStretch(const char* x, std::ptrdiff_t stepX, const char* n, std::ptrdiff_t stepN, std::size_t length,
                   std::size_t first, const ReadingRule& ruleX, const ReadingRule& ruleN, float* DD, DayBlock& block,
                   DaysFunction days, SeasonDayCounts& counts) {
    // One block at a time, gathered, computed and written before the next, so a row of any length
    // needs no more memory than a DayBlock.
    for (std::size_t start = 0; start < length; start += DayBlock::kDays) {
        block.count = 0;
        const std::size_t stop = std::min(length, start + DayBlock::kDays);
        for (std::size_t i = start; i < stop; ++i) {
            const auto k = static_cast<std::ptrdiff_t>(i);
            X readX;
            N readN;
            std::memcpy(&readX, x + k * stepX, sizeof readX);
            std::memcpy(&readN, n + k * stepN, sizeof readN);
            const double valueX = static_cast<double>(readX), valueN = static_cast<double>(readN);
            // NaN also fails the range tests below, so missing has to be kept apart, or such a day
            // would be counted as implausible too.
            const bool missing = std::isnan(valueX) || std::isnan(valueN);
            const bool plausible = valueX >= ruleX.range.lowest && valueX <= ruleX.range.highest &&
                                   valueN >= ruleN.range.lowest && valueN <= ruleN.range.highest;
            // Done for each day, even one about to be dropped, to keep the loop free of branches;
            // the value of a dropped day is overwritten or ignored.
            const float dayX = ruleX.valueOf(valueX), dayN = ruleN.valueOf(valueN);
            const bool implausible = !missing && !plausible;
            // Compares the values after rounding or conversion, as the computation will see them.
            // Readings of 20.00000001 and 20.00000002 are both 20 as singles, so they are not
            // reversed.
            const bool reversed = !missing && plausible && dayX < dayN;
            // A true adds 1 and a false 0. The three conditions exclude one another, so a day is
            // counted under one of them at most.
            counts.missingReadings += missing;
            counts.implausible += implausible;
            counts.maximumBelowMinimum += reversed;
            // Set first for each day, so the days left out and those refused need no writing
            // later.
            DD[first + i] = kNaN;
            // Writes to the next free slot whether or not the day counts. The slot exists, as
            // count is at most i - start, which is below kDays.
            block.Tx[block.count] = dayX;
            block.Tn[block.count] = dayN;
            block.element[block.count] = first + i;
            // Moves on if the day is to be computed; otherwise the next day overwrites the slot.
            // lower and upper are not touched here, because seasonDegreeDays has filled them for
            // the whole block.
            block.count += !missing && plausible && !reversed;
        }
        block.compute(days);
        for (std::size_t j = 0; j < block.count; ++j) {
            if (block.ok[j]) {
                DD[block.element[j]] = block.out[j].DD;
            } else {
                // The DD of a refused day stays the NaN set above.
                ++counts.refused;
            }
        }
    }
}

}  // namespace

// A shape without dimensions counts 1, and a size of 0 anywhere makes the whole 0.
std::size_t Shape::count() const {
    std::size_t n = 1;
    for (const std::ptrdiff_t size : sizes) n *= static_cast<std::size_t>(size);
    return n;
}

// The function to pass as days to degreeDays and seasonDegreeDays, in the widest vectors found.
DaysFunction singleSine() { return singleSineDays; }

// Gives the three values of each day from four inputs that share a shape, and returns how many
// days the arithmetic refused. A day with a NaN input gives NaN in all three outputs but is not in
// that number.
std::size_t degreeDays(const Shape& shape, const StridedArray& Tx, const StridedArray& Tn, const StridedArray& lower,
                       const StridedArray& upper, float* DDL, float* DDU, float* DD, DaysFunction days, int threads) {
    const std::size_t count = shape.count();
    std::atomic<std::size_t> refused{0};
    inPieces(count, threads, [&](std::size_t begin, std::size_t end) {
        // Counted locally and added to the shared atomic once a piece, so that threads do not
        // contend for it day by day.
        std::size_t mine = 0;
        DayBlock block;
        forEachRow<4>(shape, {&Tx, &Tn, &lower, &upper}, begin, end,
                      [&](std::size_t first, const std::array<std::ptrdiff_t, 4>& offsets, std::size_t length) {
                          // The step along a row is the last stride. An array without dimensions
                          // has none, and its single element needs no step.
                          const std::ptrdiff_t step[4] = {Tx.strides.empty() ? 0 : Tx.strides.back(),
                                                          Tn.strides.empty() ? 0 : Tn.strides.back(),
                                                          lower.strides.empty() ? 0 : lower.strides.back(),
                                                          upper.strides.empty() ? 0 : upper.strides.back()};
                          for (std::size_t start = 0; start < length; start += DayBlock::kDays) {
                              block.count = 0;
                              const std::size_t stop = std::min(length, start + DayBlock::kDays);
                              for (std::size_t i = start; i < stop; ++i) {
                                  const auto k = static_cast<std::ptrdiff_t>(i);
                                  const float x = at<float>(Tx, offsets[0] + k * step[0]);
                                  const float n = at<float>(Tn, offsets[1] + k * step[1]);
                                  const float l = at<float>(lower, offsets[2] + k * step[2]);
                                  const float u = at<float>(upper, offsets[3] + k * step[3]);
                                  const std::size_t out = first + i;
                                  // Thresholds are arrays here too, so each day's lower and upper
                                  // are tested as well as its temperatures.
                                  if (std::isnan(x) || std::isnan(n) || std::isnan(l) || std::isnan(u)) {
                                      DDL[out] = DDU[out] = DD[out] = kNaN;
                                  } else {
                                      block.add(x, n, l, u, out);
                                  }
                              }
                              block.compute(days);
                              // Days with a NaN were given their outputs above; this loop goes
                              // over those that were added to the block.
                              for (std::size_t j = 0; j < block.count; ++j) {
                                  const std::size_t out = block.element[j];
                                  if (block.ok[j]) {
                                      DDL[out] = block.out[j].DDL;
                                      DDU[out] = block.out[j].DDU;
                                      DD[out] = block.out[j].DD;
                                  } else {
                                      DDL[out] = DDU[out] = DD[out] = kNaN;
                                      ++mine;
                                  }
                              }
                          }
                      });
        refused += mine;
    });
    return refused;
}

// The thresholds are one pair for all the days, and DD alone is written. The days without a value
// are sorted by reason into the four counts returned.
SeasonDayCounts seasonDegreeDays(const Shape& shape, const Readings& Tx, const Readings& Tn, float lower, float upper,
                                 std::optional<TemperatureUnit> wanted, float* DD, DaysFunction days, int threads) {
    const std::size_t count = shape.count();
    // Each side has its own rule, since the maxima and minima may come in different units or
    // precisions.
    const ReadingRule ruleX = ruleOf(Tx, wanted), ruleN = ruleOf(Tn, wanted);
    std::atomic<std::size_t> missing{0}, implausible{0}, reversed{0}, refused{0};
    inPieces(count, threads, [&](std::size_t begin, std::size_t end) {
        SeasonDayCounts mine;
        DayBlock block;
        // Once a piece is enough: seasonStretch fills in the temperatures alone, and the days
        // functions take the thresholds as const.
        std::fill(block.lower, block.lower + DayBlock::kDays, lower);
        std::fill(block.upper, block.upper + DayBlock::kDays, upper);
        forEachRow<2>(shape, {&Tx.values, &Tn.values}, begin, end,
                      [&](std::size_t first, const std::array<std::ptrdiff_t, 2>& offsets, std::size_t length) {
                          const std::ptrdiff_t stepX = Tx.values.strides.empty() ? 0 : Tx.values.strides.back();
                          const std::ptrdiff_t stepN = Tn.values.strides.empty() ? 0 : Tn.values.strides.back();
                          const char* x = Tx.values.data + offsets[0];
                          const char* n = Tn.values.data + offsets[1];
                          // The types are settled once a row, so the loop over the days has no
                          // test of precision in it.
                          if (Tx.isDouble && Tn.isDouble) {
                              seasonStretch<double, double>(x, stepX, n, stepN, length, first, ruleX, ruleN, DD, block,
                                                            days, mine);
                          } else if (Tx.isDouble) {
                              seasonStretch<double, float>(x, stepX, n, stepN, length, first, ruleX, ruleN, DD, block,
                                                           days, mine);
                          } else if (Tn.isDouble) {
                              seasonStretch<float, double>(x, stepX, n, stepN, length, first, ruleX, ruleN, DD, block,
                                                           days, mine);
                          } else {
                              seasonStretch<float, float>(x, stepX, n, stepN, length, first, ruleX, ruleN, DD, block,
                                                          days, mine);
                          }
                      });
        missing += mine.missingReadings;
        implausible += mine.implausible;
        reversed += mine.maximumBelowMinimum;
        refused += mine.refused;
    });
    // Filled by position, so the order here must follow the fields of SeasonDayCounts.
    return {missing, implausible, reversed, refused};
}

// Unlike ReadingRule, calls convertTemperature even where from and to are the same. A NaN skips
// the call and stays NaN.
void convertTemperatures(const Shape& shape, const StridedArray& values, bool isDouble, TemperatureUnit from,
                         TemperatureUnit to, float* out, int threads) {
    inPieces(shape.count(), threads, [&](std::size_t begin, std::size_t end) {
        forEachRow<1>(shape, {&values}, begin, end,
                      [&](std::size_t first, const std::array<std::ptrdiff_t, 1>& offsets, std::size_t length) {
                          const std::ptrdiff_t step = values.strides.empty() ? 0 : values.strides.back();
                          for (std::size_t i = 0; i < length; ++i) {
                              const std::ptrdiff_t offset = offsets[0] + static_cast<std::ptrdiff_t>(i) * step;
                              // Widening a single to a double is exact, so both kinds of input can
                              // go through the same conversion.
                              const double value = isDouble ? at<double>(values, offset)
                                                            : static_cast<double>(at<float>(values, offset));
                              out[first + i] = std::isnan(value) ? kNaN : convertTemperature(value, from, to);
                          }
                      });
    });
}

// For each cell and season gives the total of the daily values, the number of missing days and,
// per target, the day the total first reached it. seasonOfDay gives each day's season, or a
// negative number for a day in none. The days of one season must follow one another, though days
// in none may lie between: a season met again after another would start from 0 and overwrite its
// first results.
void seasonTotals(std::ptrdiff_t cells, std::ptrdiff_t days, const char* DD, std::ptrdiff_t cellStride,
                  std::ptrdiff_t dayStride, const std::int32_t* seasonOfDay, std::ptrdiff_t seasons,
                  const std::vector<double>& targets, SeasonOutputs out, int threads) {
    const auto targetCount = static_cast<std::ptrdiff_t>(targets.size());
    // Cells are taken a tile at a time, day by day across the tile: a grid stored day after day
    // is then read along its rows, and one stored cell after cell along a few of them at once.
    // A tile's season is kept in arrays of its own, one value a cell, which the loops over the
    // tile's cells go through in step, and written out where the season ends.
    constexpr std::ptrdiff_t kTile = 64;
    // Rounded up, so 200 cells make 4 tiles, the last with a width of 8.
    const auto tiles = static_cast<std::size_t>((cells + kTile - 1) / kTile);
    // Pieces are counted in tiles, each worth a tile's cell-days of work.
    const std::size_t workOfTile = static_cast<std::size_t>(kTile * std::max<std::ptrdiff_t>(days, 1));
    inPieces(tiles * workOfTile, threads, [&](std::size_t beginWork, std::size_t endWork) {
        // Both ends are rounded up in the same way, so neighbouring pieces neither share a tile
        // nor leave one out. With 4 tiles of 365 days a tile is worth 23360; three pieces then end
        // at 31147, 62294 and 93440, and take tiles 0 and 1, tile 2 and tile 3.
        const std::size_t firstTile = (beginWork + workOfTile - 1) / workOfTile;
        const std::size_t endTile = (endWork + workOfTile - 1) / workOfTile;
        // The running totals as the season view keeps them: a double per cell, each day's
        // single added to it in the order of the days, set back to 0 where a season starts. A
        // missing day adds 0, which leaves a total of +0 or more as it is.
        double running[kTile];
        std::int64_t missed[kTile];
        float day[kTile];
        // Laid out by target first, unlike reached, so that the loop over the cells for one target
        // runs through adjacent values.
        std::vector<std::int64_t> hit(static_cast<std::size_t>(kTile * targetCount));   // [target][cell]
        for (std::size_t tile = firstTile; tile < endTile; ++tile) {
            const auto begin = static_cast<std::ptrdiff_t>(tile) * kTile;
            const std::ptrdiff_t width = std::min(kTile, cells - begin);
            // The outputs run by cell, then season, then target, so a tile owns one unbroken
            // stretch of each and threads do not overlap.
            double* total = out.total + begin * seasons;
            std::int64_t* missing = out.missing + begin * seasons;
            std::int64_t* reached = out.reached + begin * seasons * targetCount;
            // What a season without days keeps: a total of 0, none missing and -1 for targets not
            // reached.
            std::fill(total, total + width * seasons, 0.0);
            std::fill(missing, missing + width * seasons, 0);
            std::fill(reached, reached + width * seasons * targetCount, -1);
            std::int32_t current = -1;
            const auto flush = [&] {
                // Before the tile's first day in a season there is nothing to write.
                if (current < 0) return;
                for (std::ptrdiff_t c = 0; c < width; ++c) {
                    // c counts within the tile, as total already starts at its first cell. With 3
                    // seasons, cell 2 and season 1 give slot 7, and with 2 targets the second
                    // target's day is at 7 * 2 + 1 = 15.
                    const std::ptrdiff_t slot = c * seasons + current;
                    total[slot] = running[c];
                    missing[slot] = missed[c];
                    for (std::ptrdiff_t t = 0; t < targetCount; ++t) {
                        reached[slot * targetCount + t] = hit[static_cast<std::size_t>(t * kTile + c)];
                    }
                }
            };
            for (std::ptrdiff_t d = 0; d < days; ++d) {
                const std::int32_t season = seasonOfDay[d];
                if (season < 0) continue;
                if (season != current) {
                    // Must come before current changes and the arrays are cleared, as it writes
                    // the finished season from both.
                    flush();
                    current = season;
                    std::fill(running, running + kTile, 0.0);
                    std::fill(missed, missed + kTile, 0);
                    std::fill(hit.begin(), hit.end(), -1);
                }
                const char* values = DD + begin * cellStride + d * dayStride;
                // Cells side by side in memory are copied in one go; other strides are gathered
                // one by one. Either way the loops below read day without strides.
                if (cellStride == static_cast<std::ptrdiff_t>(sizeof(float))) {
                    std::memcpy(day, values, static_cast<std::size_t>(width) * sizeof(float));
                } else {
                    for (std::ptrdiff_t c = 0; c < width; ++c) std::memcpy(&day[c], values + c * cellStride, sizeof(float));
                }
                for (std::ptrdiff_t c = 0; c < width; ++c) {
                    const bool absent = std::isnan(day[c]);
                    missed[c] += absent;
                    running[c] += absent ? 0.0 : static_cast<double>(day[c]);
                }
                // Runs after the day has been added, so a target is reached on the day that brings
                // the total up to it. A target of 0 or less is reached on the season's first day,
                // even a missing one.
                for (std::ptrdiff_t t = 0; t < targetCount; ++t) {
                    const double target = targets[static_cast<std::size_t>(t)];
                    std::int64_t* first = hit.data() + t * kTile;
                    for (std::ptrdiff_t c = 0; c < width; ++c) {
                        // Once set the day is kept, so a later one cannot replace it. d counts
                        // from the start of all the days, not from that of the season.
                        first[c] = first[c] < 0 && running[c] >= target ? d : first[c];
                    }
                }
            }
            // The last season has no following one to set off its writing.
            flush();
        }
    });
}

}  // namespace sinedd::grid
