// Reading a weather file held in memory the way sinedd-season reads one from disk.
#pragma once

#include <string>
#include <string_view>

#include "season/station.hpp"
#include "season/tally.hpp"

namespace sinedd::season::testing {

struct ReadOutcome {
    StationResult result;
    std::string csv;
};

inline ReadOutcome readText(std::string_view bytes, const SeasonSettings& settings = {},
                            const ReadSettings& reading = {}) {
    ReadOutcome outcome;
    outcome.result.path = "wx.csv";
    outcome.result.stem = "wx";
    TextSink sink;
    sink.memory = &outcome.csv;
    readStation(ByteSource{-1, bytes}, sink, settings, reading, outcome.result);
    return outcome;
}

// The CSV without its header line.
inline std::string rowsOf(const std::string& csv) {
    const std::size_t end = csv.find('\n');
    return end == std::string::npos ? std::string() : csv.substr(end + 1);
}

}  // namespace sinedd::season::testing
