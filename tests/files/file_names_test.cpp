/*
 * Checks how a typed DOS-style name becomes a file on the disk. The first group of tests calls
 * parseFileName, systemSpelling and chooseMatch directly, without touching the disk. The second
 * works in a temporary directory through openFile, which has to find the file whatever its case,
 * lock it and claim a file number; refusals are told apart by error number. A number stays taken
 * until closeAllFiles, so a test that opens one again closes first.
 */
#include "files/file_names.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/field_reader.hpp"
#include "files/file_table.hpp"
#include "platform/posix_files.hpp"
#include "support/file_fixture.hpp"
#include "support/file_lock.hpp"
#include "support/raises.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

struct NameRow {
    std::string typed;
    std::string fullName;   // empty when the name raises
    // Zero means the name is accepted; otherwise only this error is checked and the fields beside
    // it are ignored.
    int error = 0;
    // True when a separator comes first or right after the drive. "C:site1.csv" has none, so it
    // stays relative although its full name also begins with "C:\".
    bool fromRoot = false;
    // Counts the ".." parts left once each has cancelled a directory before it: in "a\..\..\x.csv"
    // the first removes "a" and the second remains, giving 1. In a name from the root none may
    // remain, so "\data\..\..\x.csv" raises 64.
    int parentSteps = 0;
};

// The run's names are a base name and ".csv" or ".SIN"; the rows spell them the same way.
const std::vector<NameRow> kNameRows = {
    {"site1.csv", "C:\\SITE1.CSV"},
    {"C:site1.csv", "C:\\SITE1.CSV"},
    {"c:\\data\\site1.csv", "C:\\DATA\\SITE1.CSV", 0, true},
    {"/data/site1.SIN", "C:\\DATA\\SITE1.SIN", 0, true},
    {"data/sub\\site1.csv", "C:\\DATA\\SUB\\SITE1.CSV"},
    {"ABCDEFGH.csv", "C:\\ABCDEFGH.CSV"},
    // A ninth character begins the extension; extension characters after the third drop.
    {"ABCDEFGHIJKLMN\\x.csv", "C:\\ABCDEFGH.IJK\\X.CSV"},
    {"data.backup\\x.csv", "C:\\DATA.BAC\\X.CSV"},
    {"data.\\x.csv", "C:\\DATA\\X.CSV"},
    {".\\data\\..\\x.csv", "C:\\X.CSV"},
    {"data\\\\x.csv", "C:\\DATA\\X.CSV"},
    {"..\\..\\x.csv", "C:\\X.CSV", 0, false, 2},
    {"a\\..\\..\\x.csv", "C:\\X.CSV", 0, false, 1},
    {"my site.csv", "C:\\MY SITE.CSV"},
    {"\x82t\x82.csv", "C:\\\x82T\x82.CSV"},
    // Errors: another drive, then the name rules.
    {"D:site1.csv", "", 68},
    {"z:\\x.csv", "", 68},
    {"q:*.csv", "", 68},
    {".csv", "", 64},
    {"C:.csv", "", 64},
    {"data\\.csv", "", 64},
    {"ABCDEFGHI.csv", "", 64},
    {"SITE.1.csv", "", 64},
    {"...\\x.csv", "", 64},
    {".git\\x.csv", "", 64},
    {"C:\\..\\x.csv", "", 64},
    {"\\data\\..\\..\\x.csv", "", 64},
    {".", "", 64},
    {"LPT1:x.csv", "", 64},
};

TEST(FileNameRules, FullFormOrError) {
    for (const NameRow& row : kNameRows) {
        if (row.error != 0) {
            EXPECT_RAISES(row.error, parseFileName(row.typed)) << visible(row.typed);
            continue;
        }
        // Declared outside the assertion because ASSERT_NO_THROW runs its statement in a block of
        // its own, and the checks below need the result.
        FileName full;
        ASSERT_NO_THROW(full = parseFileName(row.typed)) << visible(row.typed);
        EXPECT_EQ(full.fullName, row.fullName) << visible(row.typed);
        EXPECT_EQ(full.fromRoot, row.fromRoot) << visible(row.typed);
        EXPECT_EQ(full.parentSteps, row.parentSteps) << visible(row.typed);
    }
}

TEST(FileNameRules, ForbiddenCharactersAndWildcards) {
    std::string forbidden = "\"+,:;<=>[]|*?";
    for (int c = 1; c < 32; ++c) forbidden += static_cast<char>(c);
    forbidden += '\0';
    for (const char c : forbidden) {
        // The tested character stands third, so a colon here cannot be taken for the one after a
        // drive letter.
        EXPECT_RAISES(64, parseFileName(std::string("SI") + c + "TE.csv")) << "code " << int(c);
    }
    // Everything else in code page 437 may stand in a name, and stands in its full form as typed
    // (only a to z made upper case).
    for (int c = 32; c < 256; ++c) {
        // Where char is signed, codes from 128 up turn negative and fail the a to z test below,
        // which is the intended result: accented letters keep their code.
        const char ch = static_cast<char>(c);
        if (forbidden.find(ch) != std::string::npos || ch == '.' || ch == '\\' || ch == '/') continue;
        const char upper = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        EXPECT_EQ(parseFileName(std::string("A") + ch + ".csv").fullName, std::string("C:\\A") + upper + ".CSV")
            << "code " << c;
    }
}

TEST(FileNameRules, FullNameHoldsAtMost129Characters) {
    // "C:\" and nine parts of twelve characters with their separators make 119 characters.
    std::string path = "C:";
    for (int i = 0; i < 9; ++i) path += "\\abcdefgh.ijk";
    // "\abcde.csv" adds ten characters, 119 + 10 = 129, the longest full name accepted; one more
    // letter in the base name makes 130 and raises 64.
    const std::string fits = path + "\\abcde.csv";      // 129
    const std::string tooLong = path + "\\abcdef.csv";  // 130
    EXPECT_EQ(parseFileName(fits).fullName.size(), 129u);
    EXPECT_RAISES(64, parseFileName(tooLong));
    // The parts count in their full form, not as typed.
    EXPECT_EQ(parseFileName(path + "\\.\\.\\.\\.\\.\\x\\..\\abcde.csv").fullName, parseFileName(fits).fullName);
}

TEST(FileNameRules, PartsKeepTheirTypedCaseBesideTheUpperCase) {
    const FileName full = parseFileName("Data\\site1.SIN");
    ASSERT_EQ(full.parts.size(), 2u);
    EXPECT_EQ(full.parts[0].typed, "Data");
    EXPECT_EQ(full.parts[0].upper, "DATA");
    EXPECT_EQ(full.parts[1].typed, "site1.SIN");
    EXPECT_EQ(full.parts[1].upper, "SITE1.SIN");
}

// A single code can grow to two or three bytes, so lengths differ between the two spellings: 0xE1
// becomes C3 9F and 0xB0 becomes E2 96 91.
TEST(FileNameRules, HighCodesAreSpelledAsUtf8OfTheirGlyphs) {
    EXPECT_EQ(systemSpelling("SITE1.CSV"), "SITE1.CSV");
    EXPECT_EQ(systemSpelling("\x82t\x9A\xE1"), "\xC3\xA9t\xC3\x9C\xC3\x9F");   // é t Ü ß
    EXPECT_EQ(systemSpelling("\xB0"), "\xE2\x96\x91");                          // ░
}

TEST(FileNameRules, ChoiceAmongNamesOnTheDisk) {
    const NamePart site{"SITE1.CSV", "site1.csv"};
    struct Row {
        std::vector<std::string> names;
        std::optional<std::string> chosen;
    };
    const std::vector<Row> rows = {
        {{"site1.csv"}, "site1.csv"},
        {{"SITE1.CSV"}, "SITE1.CSV"},
        {{"SITE1.CSV", "site1.csv", "Site1.csv"}, "site1.csv"},   // spelled as typed wins
        {{"site1.CSV", "Site1.csv", "sItE1.csv"}, "Site1.csv"},   // else the first in byte order
        {{"site1.csv.bak", "site1", "site12.csv"}, std::nullopt},
        {{}, std::nullopt},
    };
    // The choice must not depend on the order in which the names are listed: in the fourth row
    // "Site1.csv" stands second but wins, as "S" (0x53) sorts before "s" (0x73).
    for (const Row& row : rows) EXPECT_EQ(chooseMatch(row.names, site), row.chosen);
    // Only ASCII letters fold: É is not é.
    const NamePart accented{"\x82T.CSV", "\x82t.csv"};
    EXPECT_EQ(chooseMatch({"\xC3\x89t.csv"}, accented), std::nullopt);
    // The typed code 0x82 has to be compared as its UTF-8 bytes C3 A9, which match here, while the
    // plain letter still folds from t to T.
    EXPECT_EQ(chooseMatch({"\xC3\xA9T.csv"}, accented), "\xC3\xA9T.csv");
}

class FileNamesOnDisk : public InTempDirectory {};

TEST_F(FileNamesOnDisk, WeatherFileOpensWhateverItsCaseOnTheDisk) {
    fs::create_directories(path("Data/sub"));
    put("Data/sub/site1.csv", "lower");
    openFile("DATA\\SUB\\SITE1.csv", "I", 1);
    EXPECT_EQ(readWholeLine(1), "lower");
    closeAllFiles();
    openFile("data/Sub/Site1.csv", "I", 1);
    EXPECT_EQ(readWholeLine(1), "lower");
    closeAllFiles();

    // From here on two files differ only in case. "SITE1.csv" is spelled like neither of them, so
    // byte order decides and "SITE1.CSV" comes first.
    put("Data/sub/SITE1.CSV", "upper");
    openFile("data\\sub\\site1.csv", "I", 1);
    EXPECT_EQ(readWholeLine(1), "lower") << "the name spelled as typed wins";
    closeAllFiles();
    openFile("DATA\\SUB\\SITE1.csv", "I", 1);
    EXPECT_EQ(readWholeLine(1), "upper") << "else the first in byte order";
}

TEST_F(FileNamesOnDisk, ReportIsCreatedUpperCaseOrReusedInItsOwnCase) {
    openFile("data.SIN", "O", 2);
    writeFileText(2, "first");
    closeAllFiles();
    EXPECT_EQ(get("DATA.SIN"), "first");

    // The upper-case report has to go first: with both on the disk, "data.SIN" would match neither
    // spelling exactly and byte order would pick "DATA.SIN".
    fs::remove(path("DATA.SIN"));
    put("data.sin", "an old report, longer than the new one");
    openFile("data.SIN", "O", 2);
    writeFileText(2, "second");
    closeAllFiles();
    EXPECT_EQ(get("data.sin"), "second");
    EXPECT_FALSE(exists("DATA.SIN")) << "no second report appears beside the old one";
}

TEST_F(FileNamesOnDisk, HighCodesCrossAsUtf8BothWays) {
    put("\xC3\xA9te.csv", "accented");   // éte.csv
    openFile("\x82TE.csv", "I", 1);
    EXPECT_EQ(readWholeLine(1), "accented");
    openFile("\x82te.SIN", "O", 2);
    closeAllFiles();
    // Only the ASCII letters of a new report's name are raised, so te becomes TE while é does not
    // become É.
    EXPECT_TRUE(exists("\xC3\xA9TE.SIN"));
}

TEST_F(FileNamesOnDisk, PathsFromTheCurrentDirectoryTheParentAndTheRoot) {
    put("SITE1.CSV", "here");
    fs::create_directory(path("sub"));
    fs::current_path(path("sub"));
    openFile("..\\site1.csv", "I", 1);
    EXPECT_EQ(readWholeLine(1), "here");
    closeAllFiles();

    // However deep the current directory, forty steps up leave the root behind.
    std::string above;
    for (int i = 0; i < 40; ++i) above += "..\\";
    // parseFileName accepts leading ".." parts and just counts them, so this error has to come at
    // opening, when the current directory is known.
    EXPECT_RAISES(64, openFile(above + "site1.csv", "I", 1));

    // From the root: a directory of eight characters under /tmp.
    char made[] = "/tmp/sdXXXXXX";
    // mkdtemp writes the letters it picks into the array, so the template must be modifiable. "sd"
    // and six more characters make eight, the longest base name, so no extension is split off; the
    // case of the picked letters does not matter to the search.
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string root(made);
    writeFile(root + "/SITE1.CSV", "at the root");
    std::string typed = "C:" + root + "/site1.csv";
    for (char& c : typed) {
        if (c == '/') c = '\\';
    }
    openFile(typed, "I", 1);
    EXPECT_EQ(readWholeLine(1), "at the root");
    closeAllFiles();
    removeTree(root);
}

TEST_F(FileNamesOnDisk, OpeningErrors) {
    put("SITE1.CSV", "x");
    fs::create_directory(path("WEATHER.CSV"));
    fs::create_directory(path("DATA.SIN"));
    // Error 53 is a missing file in a directory that exists, 76 a directory on the way that is
    // missing or is a plain file, and 75 a directory standing under the file's own name.
    EXPECT_RAISES(53, openFile("NONE.csv", "I", 1));
    EXPECT_RAISES(76, openFile("NODIR\\SITE1.csv", "I", 1));
    EXPECT_RAISES(76, openFile("NODIR\\SITE1.SIN", "O", 2));
    EXPECT_FALSE(exists("SITE1.SIN"));
    // A file where a directory should be.
    EXPECT_RAISES(76, openFile("SITE1.CSV\\X.csv", "I", 1));
    EXPECT_RAISES(75, openFile("WEATHER.csv", "I", 1));
    EXPECT_RAISES(75, openFile("DATA.SIN", "O", 2));
    // None of the failures left a number taken.
    openFile("SITE1.csv", "I", 1);
    openFile("SITE1.SIN", "O", 2);
}

TEST_F(FileNamesOnDisk, SymbolicLinksAreFollowed) {
    fs::create_directory(path("store"));
    put("store/real.csv", "linked");
    fs::create_symlink("store/real.csv", path("SITE1.CSV"));
    fs::create_directory_symlink("store", path("LINKED"));
    openFile("SITE1.csv", "I", 1);
    EXPECT_EQ(readWholeLine(1), "linked");
    openFile("linked\\real.csv", "I", 3);
    EXPECT_EQ(readWholeLine(3), "linked");
    closeAllFiles();
    // A report that is a link to another file is written through it.
    fs::create_symlink("store/out.txt", path("SITE1.SIN"));
    // The link's target does not exist yet, so the report has to be created at store/out.txt, with
    // the link left in place.
    openFile("SITE1.SIN", "O", 2);
    writeFileText(2, "through");
    closeAllFiles();
    EXPECT_EQ(get("store/out.txt"), "through");
}

TEST_F(FileNamesOnDisk, ALockHeldElsewhereIsPermissionDeniedAndTouchesNothing) {
    struct Row {
        int held;
        const char* file;   // as on the disk
        const char* name;   // as typed
        const char* mode;
        int error;          // 0: opens
    };
    const Row rows[] = {
        {LOCK_EX, "DATA.CSV", "data.csv", "I", 70},
        {LOCK_EX, "DATA.SIN", "data.SIN", "O", 70},
        {LOCK_SH, "DATA.SIN", "data.SIN", "O", 70},   // a program reading the report
        {LOCK_SH, "DATA.CSV", "data.csv", "I", 0},    // two readers
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.mode + (row.held == LOCK_EX ? " held alone" : " held shared"));
        put("DATA.CSV", "weather");
        put("DATA.SIN", "an old report");
        const std::string file = path(row.file);
        {
            // An flock lock belongs to one opening of a file, not to the process, so this holder
            // conflicts with openFile just as another program would. The inner block ends its life
            // before the lockable check below, which would otherwise meet this lock.
            const HeldLock other(file, row.held);
            ASSERT_TRUE(other.held());
            if (row.error == 0) {
                openFile(row.name, row.mode, 1);
            } else {
                EXPECT_RAISES(row.error, openFile(row.name, row.mode, 1));
                EXPECT_RAISES(52, isOpenForWriting(1)) << "a refused file keeps no number";
            }
            closeAllFiles();
        }
        EXPECT_EQ(get("DATA.CSV"), "weather");
        // This also shows that a refused report was not kept open: closeAllFiles empties an open
        // report even when nothing was written to it.
        EXPECT_EQ(get("DATA.SIN"), "an old report");
        EXPECT_TRUE(lockable(file, LOCK_EX)) << "the refused opening let go of the file";
    }
}

TEST_F(FileNamesOnDisk, TheLockLastsWhileTheFileIsOpen) {
    put("DATA.CSV", "weather");
    openFile("DATA.csv", "I", 1);
    openFile("DATA.SIN", "O", 2);
    EXPECT_TRUE(lockable(path("DATA.CSV"), LOCK_SH)) << "readers share the weather file";
    EXPECT_FALSE(lockable(path("DATA.CSV"), LOCK_EX)) << "nobody writes it while it is read";
    // A shared lock is the weakest request, so its refusal shows that the report is locked
    // exclusively.
    EXPECT_FALSE(lockable(path("DATA.SIN"), LOCK_SH)) << "the report has one writer and no reader";
    closeAllFiles();
    EXPECT_TRUE(lockable(path("DATA.CSV"), LOCK_EX));
    EXPECT_TRUE(lockable(path("DATA.SIN"), LOCK_EX));
}

int g_lockError = 0;
// Set back to 0 before each opening; otherwise the first row would use up the one failure and the
// later rows would test nothing.
int g_lockCalls = 0;

// Fails the first call with g_lockError, then takes the lock.
int lockFailingOnce(int fd, int operation) {
    // The first call sees 0 and fails without reaching the file; later calls go to the real flock,
    // so a caller that tries again gets its lock.
    if (g_lockCalls++ == 0) {
        errno = g_lockError;
        return -1;
    }
    return ::flock(fd, operation);
}

TEST_F(FileNamesOnDisk, AFileSystemWithoutLocksLetsTheFilesOpen) {
    // The destructor also runs when an exception leaves the test early, so the failing lock call
    // does not carry over into later tests.
    struct PutBack {
        ~PutBack() { platform::replaceLockCall(nullptr); }
    } putBack;
    platform::replaceLockCall(&lockFailingOnce);
    put("DATA.CSV", "weather");
    // Each pair is the errno of the lock call and the error expected from openFile. ENOLCK and
    // EOPNOTSUPP mean that no lock can be had, and the file opens all the same; EINTR is a passing
    // interruption and must not be reported; EWOULDBLOCK means another holder, hence 70; EINVAL
    // stands for a failure of another kind, 75.
    const std::pair<int, int> rows[] = {
        {ENOLCK, 0}, {EOPNOTSUPP, 0}, {EINTR, 0}, {EWOULDBLOCK, 70}, {EINVAL, 75},
    };
    for (const auto& [code, error] : rows) {
        for (const char* mode : {"I", "O"}) {
            SCOPED_TRACE("errno " + std::to_string(code) + ", mode " + mode);
            g_lockError = code;
            g_lockCalls = 0;
            const std::string name = std::string("DATA.") + (mode[0] == 'I' ? "csv" : "SIN");
            if (error == 0) {
                openFile(name, mode, 1);
                // A false result says more than "not writing": for a number that is not open the
                // call raises 52, so false means open for reading.
                EXPECT_EQ(isOpenForWriting(1), mode[0] == 'O');
            } else {
                EXPECT_RAISES(error, openFile(name, mode, 1));
            }
            closeAllFiles();
        }
    }
}

}  // namespace
}  // namespace sinedd::testing
