// What the writer puts on disk, byte for byte, and what the loader makes of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "Games.h"
#include "Recorders.h"
#include "TestSupport.h"
#include "records/FileRecordLog.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::records {
namespace {

using test::SaveRecordToFile;
using test::TempDir;

struct CounterObserver : LoadObserver {
    std::vector<std::int32_t> counters;
    std::vector<std::int64_t> costs;
    void OnStep(const GameRecordInfo&, const StepInfo& step,
                const engine::PuzzleState& s) override {
        counters.push_back(s.m_pos[0]);
        costs.push_back(step.cost);
    }
};

// The two-disk game played through the play operations, saved by the real log.
TEST(WriterFormat, WorkedExampleIsWrittenByteForByteAndReplaysToTen) {
    TempDir dir;
    FileRecordLog log(dir / "record.txt");
    pz::test::RecordingMessenger messages;
    engine::PlayServices io{messages, log};
    engine::PuzzleState s = pz::test::FreshGame(2);
    for (auto [d, t] : test::kWorkedExampleMoves) pz::test::PickAndPut(s, d, t, io);

    ASSERT_EQ(messages.shown, std::vector<std::string>{"n=2: 10"});
    EXPECT_EQ(s.m_best[2], 10);
    const std::string onDisk = test::ReadFile(log.path());
    EXPECT_EQ(onDisk.size(), 116u);
    EXPECT_EQ(onDisk, test::kWorkedExample);
    EXPECT_EQ(dir.OtherEntries({"record.txt"}), std::vector<std::string>{})
        << "temporary file left behind";

    engine::PuzzleState fresh;
    fresh.InitTables();
    ASSERT_EQ(fresh.m_best[2], 21);
    CounterObserver observer;
    const LoadOutcome out = LoadRecordsFromFile(log.path(), fresh, &observer);
    EXPECT_EQ(out.reason, StopReason::EndOfFile) << Describe(out.reason);
    EXPECT_EQ(out.passed, 1);
    EXPECT_EQ(observer.counters, (std::vector<std::int32_t>{2, 3, 4, 5, 7, 8, 10}));
    EXPECT_EQ(observer.costs, (std::vector<std::int64_t>{2, 1, 1, 1, 2, 1, 2}));
    EXPECT_EQ(fresh.m_best[2], 10);
    for (int i = 0; i < engine::kTableSize; ++i) {
        if (i != 2) {
            EXPECT_EQ(fresh.m_best[i], fresh.m_estimate[i]) << "entry " << i;
        }
    }
}

// Splits text at CR LF; the text must end with one.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type at = 0;
    for (;;) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(at, text.size()) << "text does not end with CR LF";
    return lines;
}

// Decodes one snapshot line the way the writer means it, checking the layout:
// each field is dots, then the symbols of its disks in increasing order.
engine::Snapshot DecodeStrictLine(const std::string& line, int n) {
    engine::Snapshot snap(static_cast<std::size_t>(n) + 1, -1);
    snap[0] = 0;
    EXPECT_EQ(line.size(), static_cast<std::size_t>(4 * n + 3)) << line;
    for (int p = 0; p < engine::kPegCount; ++p) {
        const std::string field =
            line.substr(static_cast<std::size_t>(p * (n + 1)), static_cast<std::size_t>(n));
        if (p < 3) {
            EXPECT_EQ(line[static_cast<std::size_t>(p * (n + 1) + n)], ' ') << line;
        }
        bool inSymbols = false;
        int lastDisk = 0;
        for (char c : field) {
            EXPECT_NE(c, '0') << line;
            if (c == '.') {
                EXPECT_FALSE(inSymbols) << "dot after a symbol in " << field;
                continue;
            }
            inSymbols = true;
            const int d = DiskOfSymbol(static_cast<unsigned char>(c));
            EXPECT_GT(d, lastDisk) << "symbols out of order in " << field;
            EXPECT_LE(d, n);
            lastDisk = d;
            if (d >= 1 && d <= n) snap[static_cast<std::size_t>(d)] = p;
        }
    }
    return snap;
}

TEST(WriterFormat, ThirtyTwoDisksUseWAndLinesOf131Characters) {
    const int n = 32;
    std::vector<engine::Snapshot> history;
    history.emplace_back(n + 1, 0);
    engine::Snapshot mixed(n + 1, 0);
    for (int d = 1; d <= n; ++d) mixed[static_cast<std::size_t>(d)] = (d * 7) % 4;
    history.push_back(mixed);
    engine::Snapshot solved(n + 1, 3);
    solved[0] = 0;
    history.push_back(solved);

    engine::PuzzleState s = pz::test::FreshGame(n);
    s.m_history = history;
    s.m_pos[0] = 12345;
    TempDir dir;
    ASSERT_EQ(SaveRecordToFile(dir / "record.txt", s), SaveResult::Saved);
    const std::string onDisk = test::ReadFile(dir / "record.txt");
    EXPECT_EQ(onDisk, FormatGameRecord(n, history, 12345));

    const std::vector<std::string> lines = CrLfLines(onDisk);
    ASSERT_EQ(lines.size(), 3u + history.size() + 1u);
    EXPECT_EQ(lines[0], "32");
    EXPECT_EQ(lines[1], "3");
    EXPECT_EQ(lines[2], "123456789ABCDEFGHIJKLMNOPQRSTUVW " + std::string(32, '.') + " " +
                            std::string(32, '.') + " " + std::string(32, '.'));
    for (std::size_t i = 0; i < history.size(); ++i) {
        const std::string& line = lines[2 + i];
        EXPECT_EQ(line.size(), 131u);
        engine::Snapshot decoded = DecodeStrictLine(line, n);
        decoded[0] = history[i][0];
        EXPECT_EQ(decoded, history[i]) << line;
    }
    EXPECT_EQ(lines[5], "12345");
    EXPECT_EQ(lines[6], "");
}

TEST(WriterFormat, FieldsListDisksOfTheirPegInIncreasingOrderAfterDots) {
    // Twelve disks: peg 2 holds 3, 10 and 12; peg 3 holds 9; peg 1 holds 1, 5 and 11.
    const int n = 12;
    engine::Snapshot snap(n + 1, 0);
    for (int d : {3, 10, 12}) snap[static_cast<std::size_t>(d)] = 2;
    snap[9] = 3;
    for (int d : {1, 5, 11}) snap[static_cast<std::size_t>(d)] = 1;
    const char* const expected[4] = {".......24678", ".........15B", ".........3AC",
                                     "...........9"};
    for (int p = 0; p < engine::kPegCount; ++p) {
        std::string field;
        AppendPegField(field, snap, n, p);
        EXPECT_EQ(field, expected[p]) << "peg " << p;
    }
    EXPECT_EQ(DiskSymbol(9), '9');
    EXPECT_EQ(DiskSymbol(10), 'A');
    EXPECT_EQ(DiskSymbol(32), 'W');
}

TEST(WriterFormat, EarlierContentComesBackWithCrLfAndLongLinesWhole) {
    const std::string longLine(2000, 'x');
    // Bytes 65535 and 65536 straddle the writer's copy chunk: a CR LF pair split
    // there must stay one pair, and a bare LF just after the split must gain its CR.
    std::string splitPair(65535, 'a');
    splitPair += "\r\n";
    std::string splitBare(65536, 'b');
    splitBare += "\n";
    // `gap` is what goes between the old content and the record: a line end
    // only where the old content does not end in white space.
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::string gap;
    };
    const std::vector<Case> cases = {
        {"bare LF", "1\n1\n1 . . .\n0\n\n", "1\r\n1\r\n1 . . .\r\n0\r\n\r\n", ""},
        {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n", ""},
        {"mixed, lone CR and CR CR LF", "a\nb\r\nc\rd\r\r\n\n", "a\r\nb\r\nc\rd\r\r\n\r\n", ""},
        {"no final line end", "tail", "tail", "\r\n"},
        {"ends in a space", "tail ", "tail ", ""},
        {"2000-character line", longLine + "\n" + longLine, longLine + "\r\n" + longLine, "\r\n"},
        {"NUL and high bytes", std::string("x\0y\xff\n", 5), std::string("x\0y\xff\r\n", 6), ""},
        {"pair split by the copy chunk", splitPair, splitPair, ""},
        {"bare LF right after the copy chunk", splitBare, std::string(65536, 'b') + "\r\n", ""},
    };
    const engine::PuzzleState s = test::WorkedGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormalizeLineEnds(c.before), c.after);
        // Only the first is a game record; the writer sets every other one
        // aside, byte for byte, as text where loading stops.
        TempDir dir;
        test::WriteFile(dir / "record.txt", c.before);
        const SaveReport report = SaveGameRecord(dir / "record.txt", s);
        ASSERT_EQ(report.result, SaveResult::Saved) << report.Reason();
        const bool loads = &c == &cases.front();
        if (loads) {
            EXPECT_EQ(test::ReadFile(dir / "record.txt"), c.after + c.gap + test::kWorkedExample);
            EXPECT_EQ(report.setAside, "");
        } else {
            EXPECT_EQ(test::ReadFile(dir / "record.txt"), test::kWorkedExample);
            ASSERT_NE(report.setAside, "");
            EXPECT_EQ(test::ReadFile(report.setAside), c.before);
        }
    }
}

// A log with bare line feeds, long enough that its copy is made in several
// chunks, comes back with CR LF throughout, whichever byte a chunk ends on.
TEST(WriterFormat, BareLineFeedsOfALongLogBecomeCrLfAcrossCopyChunks) {
    std::string lf;
    for (char c : std::string(test::kWorkedExample)) {
        if (c != '\r') lf += c;
    }
    const engine::PuzzleState s = test::WorkedGame();
    // Shifted by 0..2 bytes of leading blank lines, so the chunk ends on an
    // LF, on the byte after it and on the byte before it.
    for (int shift = 0; shift < 3; ++shift) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        std::string before(static_cast<std::size_t>(shift), '\n');
        while (before.size() < 3 * 65536) before += lf;
        TempDir dir;
        test::WriteFile(dir / "record.txt", before);
        ASSERT_EQ(SaveRecordToFile(dir / "record.txt", s), SaveResult::Saved);
        EXPECT_EQ(test::ReadFile(dir / "record.txt"),
                  NormalizeLineEnds(before) + test::kWorkedExample);
    }
}

// A log that ends in a bare CR, a line end cut in two, gets its LF before the
// new record, whether the save replaces the log or appends in place.
TEST(WriterFormat, ALogEndingInABareCrGetsItsLineEndClosedBeforeTheRecord) {
    const std::string example = test::kWorkedExample;
    const std::string cut = example.substr(0, example.size() - 1);  // "...10\r\n\r"
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place (hard-linked)" : "replaced");
        TempDir dir;
        test::WriteFile(dir / "record.txt", cut);
        if (inPlace) {
            ASSERT_EQ(::link((dir / "record.txt").c_str(), (dir / "other").c_str()), 0);
        }
        const engine::PuzzleState walk = test::OneDiskWalk(0);
        ASSERT_EQ(SaveRecordToFile(dir / "record.txt", walk), SaveResult::Saved);
        EXPECT_EQ(test::ReadFile(dir / "record.txt"), example + test::RecordOf(walk));
    }
}

// A log edited by hand to end right after its last total keeps that game
// record counting once a new one is appended behind it.
TEST(WriterFormat, LogEndingRightAfterItsTotalKeepsItsLastRecord) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    const std::string example = test::kWorkedExample;
    test::WriteFile(path, example.substr(0, example.size() - 4));  // "...10", no line end
    FileRecordLog log(path);
    pz::test::RecordingMessenger messages;
    engine::PlayServices io{messages, log};
    engine::PuzzleState s = pz::test::FreshGame(1);
    s.m_best[2] = 10;  // what loading that log gives
    pz::test::PickAndPut(s, 1, 2, io);
    pz::test::PickAndPut(s, 1, 3, io);
    ASSERT_EQ(s.m_best[1], 3);

    engine::PuzzleState fresh;
    fresh.InitTables();
    const LoadOutcome out = LoadRecordsFromFile(path, fresh);
    EXPECT_EQ(out.reason, StopReason::EndOfFile) << Describe(out.reason);
    EXPECT_EQ(out.passed, 2);
    EXPECT_EQ(fresh.m_best[2], 10);
    EXPECT_EQ(fresh.m_best[1], 3);
}

TEST(WriterFormat, TwoSavesAreSeparatedByExactlyOneEmptyLine) {
    TempDir dir;
    const std::string path = dir / "record.txt";
    FileRecordLog log(path);
    pz::test::RecordingMessenger messages;
    engine::PlayServices io{messages, log};
    engine::PuzzleState s = pz::test::FreshGame(1);
    // One disk: 0 -> 2 -> 3 costs 3 and beats the starting 8.
    pz::test::PickAndPut(s, 1, 2, io);
    pz::test::PickAndPut(s, 1, 3, io);
    ASSERT_EQ(s.m_best[1], 3);
    const std::string first = test::ReadFile(path);
    EXPECT_EQ(first, "1\r\n3\r\n1 . . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n");
    engine::ChooseDiskCount(s, 2, messages);
    for (auto [d, t] : test::kWorkedExampleMoves) pz::test::PickAndPut(s, d, t, io);
    const std::string both = test::ReadFile(path);
    EXPECT_EQ(both, first + test::kWorkedExample);
    EXPECT_NE(both.find("3\r\n\r\n2\r\n8\r\n"), std::string::npos);
    EXPECT_EQ(both.substr(both.size() - 4), "\r\n\r\n");

    engine::PuzzleState fresh;
    fresh.InitTables();
    const LoadOutcome out = LoadRecordsFromFile(path, fresh);
    EXPECT_EQ(out.reason, StopReason::EndOfFile);
    EXPECT_EQ(out.passed, 2);
    EXPECT_EQ(fresh.m_best, s.m_best);
}

}  // namespace
}  // namespace pz::records
