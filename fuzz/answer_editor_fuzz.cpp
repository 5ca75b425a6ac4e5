// The answer editor fed any sequence of key presses, on the in-memory screen, answer after answer.
//
// Input: byte 0 holds the stream flags (bit 0 input redirected, bit 1 output redirected) and
// whether the key labels are on (bit 2); bytes 1 and 2 the row (1-24) and column (1-81, 81 being
// the pending-wrap state) where the first answer starts. Then the keys: 0xFF k is the key without
// a character number 1 + k mod 28, 0xFE c the character c, 0xFD a pause in typing (no key
// waiting, so the pending characters go in), any other byte the character with that code.
//
// After every key: no error but one of the table's escapes; the answer stays within 255
// characters and the position within the answer; the cursor stays on rows 1-24, and off the
// pending-wrap column except right after the answer is accepted (or without echo, where the
// editor leaves it alone); the screen shows the answer where it began, the cursor at its
// position and blanks where it lost characters. When an answer ends, the rest of rows 1-24 is
// as it was (scrolled as the view scrolled). Standard output receives only bells, and, with
// output redirected, the answer once accepted (or its rest at a break or the end of input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "console/answer_editor.hpp"
#include "console/console.hpp"
#include "core/errors.hpp"
#include "platform/standard_output.hpp"
#include "support/checks.hpp"

namespace {

using sinedd::AnswerEditor;
using sinedd::ConsoleScreen;
using sinedd::kScreenColumns;
using sinedd::kViewRows;
using sinedd::platform::KeyPress;
using sinedd::platform::NamedKey;
using sinedd::fuzzing::check;
using sinedd::fuzzing::visibleBytes;

constexpr int kNamedKeys = static_cast<int>(NamedKey::Other);
constexpr std::uint8_t kNamedPrefix = 0xFF;
constexpr std::uint8_t kCharacterPrefix = 0xFE;
constexpr std::uint8_t kPause = 0xFD;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kEnter = 13;
constexpr long kViewCells = static_cast<long>(kViewRows) * kScreenColumns;

// A cell of rows 1-24 as one index from the top left; column 81 is the first cell of the next row.
long linear(int row, int column) { return static_cast<long>(row - 1) * kScreenColumns + (column - 1); }

std::uint8_t cellAt(const ConsoleScreen& screen, long index) {
    const int row = static_cast<int>(index / kScreenColumns) + 1;
    const int column = static_cast<int>(index % kScreenColumns) + 1;
    return sinedd::screenCell(screen, row, column).character;
}

std::string withoutBells(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c != '\a') out += c;
    }
    return out;
}

// Cells are plain bytes, a character and an attribute each.
bool sameCells(const sinedd::ScreenRow& a, const sinedd::ScreenRow& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// What the view scrolls in: blanks in the attribute the test keeps throughout.
const sinedd::ScreenRow kBlankRow = [] {
    sinedd::ScreenRow row;
    row.fill(sinedd::ScreenCell{' ', sinedd::kStartAttribute});
    return row;
}();

bool onlyBells(std::string_view bytes) { return bytes.find_first_not_of('\a') == std::string_view::npos; }

// What the cells were last compared against.
struct Drawn {
    std::string answer;
    unsigned scrolls = 0;
    int row = 0;
    int column = 0;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

// One answer being followed: where it began, what the screen showed then, how far it reached.
struct Followed {
    AnswerEditor editor;
    sinedd::StreamFlags flags;
    long start = 0;                  // the answer's first cell when it began
    unsigned scrollsAtStart = 0;
    sinedd::ScreenRow before[kViewRows];   // rows 1-24 as they were
    std::size_t reach = 0;           // the longest the answer has been
    std::size_t outputAtStart = 0;   // standard output's length when it began
    mutable Drawn lastChecked;
};

void begin(Followed& f, const std::string& output) {
    sinedd::beginAnswer(f.editor, f.flags);
    const ConsoleScreen& screen = sinedd::consoleScreen();
    f.start = linear(screen.row, screen.column);
    f.scrollsAtStart = screen.viewScrolls;
    for (int row = 1; row <= kViewRows; ++row) f.before[row - 1] = sinedd::screenRow(screen, row);
    f.reach = 0;
    f.outputAtStart = output.size();
    f.lastChecked = Drawn{};
    f.lastChecked.row = -1;
}

// `settled`: the key neither accepted the answer nor broke it, so the cursor must not be in the
// pending-wrap state. Whichever it did, the cursor stands on the answer's position.
// `whole`: the cells beside the answer are compared too, which costs a pass over the screen and
// so is done when an answer ends.
void checkState(const Followed& f, const std::string& output, bool settled, bool whole = false) {
    const AnswerEditor& e = f.editor;
    // The answer goes into the message only when a check fails: keys come by the thousand.
    const auto holds = [&e](bool condition, std::string_view what) {
        if (!condition) sinedd::fuzzing::propertyFailed(what, "answer " + visibleBytes(e.answer));
    };
    holds(e.answer.size() <= sinedd::kMaxAnswerLength, "the answer stays within 255 characters");
    holds(e.position <= e.answer.size(), "the position stays within the answer");
    holds(e.pending.size() <= sinedd::kMaxPendingCharacters, "at most 16 characters are pending");

    const ConsoleScreen& screen = sinedd::consoleScreen();
    holds(screen.row >= 1 && screen.row <= kViewRows, "the cursor stays on rows 1-24");
    holds(screen.column >= 1 && screen.column <= kScreenColumns + 1, "the cursor stays on columns 1-81");
    // Without echo the editor leaves the cursor alone, wherever it was.
    holds(!settled || !e.echo || screen.column <= kScreenColumns,
          "the cursor stays off the pending-wrap column while an answer is edited");

    const std::string_view since = std::string_view(output).substr(f.outputAtStart);
    if (!f.flags.outputRedirected || settled) {
        if (!onlyBells(since)) {
            sinedd::fuzzing::propertyFailed(f.flags.outputRedirected
                                                ? "nothing but bells goes out before the answer is accepted"
                                                : "only bells reach standard output",
                                            visibleBytes(since));
        }
    }

    if (!e.echo) {
        holds(screen.viewScrolls == f.scrollsAtStart, "without echo the screen does not scroll");
        if (!whole) return;
        for (int row = 1; row <= kViewRows; ++row) {
            holds(sameCells(sinedd::screenRow(screen, row), f.before[row - 1]), "without echo the screen stays as it was");
        }
        return;
    }
    const long scrolled = static_cast<long>(screen.viewScrolls - f.scrollsAtStart) * kScreenColumns;
    const long start = f.start - scrolled;
    holds(start >= 0, "the answer's start stays on the screen");
    const long size = static_cast<long>(e.answer.size());
    const long reach = static_cast<long>(f.reach);
    holds(linear(screen.row, screen.column) == start + static_cast<long>(e.position),
          "the cursor stands on the answer's position");
    // The cells are looked at again only when the answer or the screen may have moved.
    Drawn now{e.answer, screen.viewScrolls, screen.row, screen.column};
    if (!whole && now == f.lastChecked) return;
    f.lastChecked = std::move(now);
    for (long i = 0; i < size; ++i) {
        holds(cellAt(screen, start + i) == static_cast<std::uint8_t>(e.answer[static_cast<std::size_t>(i)]),
              "the screen shows the answer where it began");
    }
    for (long i = size; i < reach; ++i) holds(cellAt(screen, start + i) == ' ', "blanks stand where the answer lost characters");
    if (!whole) return;
    // Whole rows off the answer are compared in one go; the answer's own rows cell by cell.
    const long scrolledRows = scrolled / kScreenColumns;
    for (long i = 0; i < kViewCells; ++i) {
        const long row = i / kScreenColumns;
        const bool answerRow = row >= start / kScreenColumns && row <= (start + reach) / kScreenColumns;
        if (!answerRow && i % kScreenColumns == 0) {
            const sinedd::ScreenRow& cells = sinedd::screenRow(screen, static_cast<int>(row) + 1);
            const bool same = row + scrolledRows < kViewRows ? sameCells(cells, f.before[row + scrolledRows])
                                                             : sameCells(cells, kBlankRow);
            if (same) {
                i += kScreenColumns - 1;
                continue;
            }
        }
        if (i >= start && i <= start + reach) continue;
        const long was = i + scrolled;
        const std::uint8_t expected = was < kViewCells ? f.before[was / kScreenColumns][static_cast<std::size_t>(was % kScreenColumns)].character : ' ';
        if (cellAt(screen, i) != expected) {
            sinedd::fuzzing::propertyFailed("the screen beside the answer stays as it was",
                                            "cell " + std::to_string(i) + " (answer from " + std::to_string(start) +
                                                " to " + std::to_string(start + reach) + ") shows " +
                                                visibleBytes(std::string(1, static_cast<char>(cellAt(screen, i)))) +
                                                ", was " + visibleBytes(std::string(1, static_cast<char>(expected))) +
                                                "; answer " + visibleBytes(e.answer));
        }
    }
}

// Runs one key through the editor; false once the run would not go on (an error escaped).
bool press(Followed& f, KeyPress key) {
    try {
        sinedd::editAnswer(f.editor, key);
    } catch (const sinedd::RunError& error) {
        check(sinedd::fuzzing::isTableErrorNumber(error.number), "only the table's error numbers escape",
              std::to_string(error.number));
        return false;
    }
    f.reach = std::max(f.reach, f.editor.answer.size());
    return true;
}

void checkAccepted(const Followed& f, const std::string& output, std::size_t restFrom) {
    if (!f.flags.outputRedirected) return;
    const std::string since = withoutBells(output.substr(f.outputAtStart));
    const std::string expected = f.editor.answer.substr(std::min(restFrom, f.editor.answer.size()));
    check(since == expected, "standard output receives the answer once it is accepted",
          visibleBytes(since) + " / " + visibleBytes(expected));
}

void run(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return;
    const sinedd::StreamFlags flags{(data[0] & 1) != 0, (data[0] & 2) != 0};
    std::string output;
    sinedd::resetConsole(flags);
    sinedd::platform::captureStandardOutput(&output);

    // Something on every cell, so that what the editor overwrites shows. A fresh screen keeps its
    // rows in order, row 25 last.
    static const auto kFilled = [] {
        decltype(ConsoleScreen::storage) cells{};
        for (std::size_t row = 0; row < cells.size(); ++row) {
            for (std::size_t column = 0; column < cells[row].size(); ++column) {
                cells[row][column].character = static_cast<std::uint8_t>('A' + (row * 7 + column) % 26);
            }
        }
        return cells;
    }();
    ConsoleScreen& screen = sinedd::consoleScreen();
    screen.storage = kFilled;
    if ((data[0] & 4) != 0) sinedd::switchKeyLabelLine();
    const int row = 1 + data[1] % kViewRows;
    const int column = 1 + data[2] % (kScreenColumns + 1);
    if (column <= kScreenColumns) {
        sinedd::placeCursor(row, column);
    } else {
        sinedd::placeCursor(row, kScreenColumns);
        sinedd::putScreenChar('Z');
    }
    screen.viewScrolls = 0;

    Followed f;
    f.flags = flags;
    begin(f, output);
    std::size_t at = 3;
    while (at < size) {
        const std::uint8_t byte = data[at++];
        KeyPress key;
        if (byte == kPause) {
            // From redirected input a further byte is always waiting; only the keyboard pauses.
            if (!flags.inputRedirected) {
                sinedd::enterPending(f.editor);
                f.reach = std::max(f.reach, f.editor.answer.size());
                checkState(f, output, true);
            }
            continue;
        }
        if (byte == kNamedPrefix && at < size) {
            key = KeyPress::named(static_cast<NamedKey>(1 + data[at++] % kNamedKeys));
        } else if (byte == kCharacterPrefix && at < size) {
            key = KeyPress::character(data[at++]);
        } else {
            key = KeyPress::character(byte);
        }
        // Every editing key enters the pending characters before it acts (entered here first, so
        // that the answer's reach counts them even when the key deletes them again); a break
        // then writes out the answer from the position on.
        if (!key.givesCharacter() || !sinedd::isTypedCharacter(key.code)) {
            sinedd::enterPending(f.editor);
            f.reach = std::max(f.reach, f.editor.answer.size());
        }
        const std::size_t breakFrom = f.editor.position;
        if (!press(f, key)) return;
        checkState(f, output, !f.editor.accepted, f.editor.accepted);
        if (!f.editor.accepted) continue;
        if (f.editor.broken) {
            check(key == KeyPress::character(kCtrlC), "only Ctrl-C breaks");
            checkAccepted(f, output, breakFrom);
            return;
        }
        check(key == KeyPress::character(kEnter), "only Enter accepts");
        checkAccepted(f, output, 0);
        // The next answer starts where the line end after this one leaves the cursor.
        sinedd::newLine();
        if (flags.outputRedirected && !flags.inputRedirected) sinedd::putScreenChar('\r');
        begin(f, output);
    }
    if (flags.inputRedirected) {
        // The end of redirected input: the pending characters go in, the rest is written out.
        sinedd::enterPending(f.editor);
        f.reach = std::max(f.reach, f.editor.answer.size());
        const std::size_t restFrom = f.editor.position;
        sinedd::endAnswerAtEndOfInput(f.editor);
        checkState(f, output, false, true);
        checkAccepted(f, output, restFrom);
    } else {
        checkState(f, output, true, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        run(data, size);
    } catch (const sinedd::RunError& error) {
        check(sinedd::fuzzing::isTableErrorNumber(error.number), "only the table's error numbers escape",
              std::to_string(error.number));
    } catch (const std::exception& e) {
        sinedd::fuzzing::propertyFailed("an exception escaped", e.what());
    }
    sinedd::platform::captureStandardOutput(nullptr);
    return 0;
}
