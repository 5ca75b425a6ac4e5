// The days of a weather file as sinedd itself reads and computes them: its reader, its number
// rule and its arithmetic, step by step as its run takes them. One line a day, the singles' bits
// in hexadecimal: Tx Tn DDL DDU DD; at the first error the run would raise, "error N".
//   sinedd_days FILE LOWER UPPER    (run in the file's directory; thresholds as typed)
#include <cstdint>
#include <cstdio>
#include <bit>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "degreedays/single_sine.hpp"
#include "files/field_reader.hpp"
#include "files/file_table.hpp"
#include "files/text_to_number.hpp"

using namespace sinedd;

namespace {

float threshold(const char* text, float byDefault) {
    if (std::string_view(text).empty()) return byDefault;
    return storeSingle(textToNumber(text));
}

unsigned bits(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sinedd_days FILE LOWER UPPER\n");
        return 2;
    }
    try {
        const float lower = threshold(argv[2], 0.0f);
        const float upper = threshold(argv[3], 1000.0f);
        openFile(argv[1], "I", 1);
        readTextField(1);
        for (int i = 0; i < 7; ++i) readNumberField(1);
        readWholeLine(1);
        FieldBuffer record[4];
        SingleTextCache cache;
        while (!atEndOfFile(1)) {
            std::string_view fields[4];
            readDayFields(1, record, fields);
            singleOfText(fields[1], cache);
            const float Tx = singleOfText(fields[2], cache);
            const float Tn = singleOfText(fields[3], cache);
            toInteger16(singleOfText(fields[1], cache));
            const DegreeDayResult r = computeDegreeDays(Tx, Tn, lower, upper);
            std::printf("%08x %08x %08x %08x %08x\n", bits(Tx), bits(Tn), bits(r.DDL), bits(r.DDU), bits(r.DD));
        }
    } catch (const RunError& error) {
        std::printf("error %d\n", error.number);
    }
    return 0;
}
