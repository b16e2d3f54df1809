// pz-records: shows what the record log holds and why a game record no longer
// counts. Reads the log only through the records library, exactly as the game
// does at start-up. Writes it only for append, through the game's own writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PuzzleState.h"
#include "engine/WholeNumber.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"
#include "records/TokenReader.h"
#include "tools/ArgumentReader.h"

namespace {

using pz::engine::PuzzleState;
using pz::records::GameRecordInfo;
using pz::records::LoadOutcome;
using pz::records::StepInfo;
using pz::records::StopReason;

constexpr const char* kHelp =
    "Usage: pz-records COMMAND [FILE] [OPTIONS]\n"
    "\n"
    "Shows what the record log holds, read by the same loader the game uses at\n"
    "start-up. FILE defaults to record.txt in the current directory. The log is\n"
    "never written, except by append.\n"
    "\n"
    "Commands:\n"
    "  best [FILE]           the best-count table the game rebuilds from FILE:\n"
    "                        33 lines \"n=%2d: %9d\" for n = 0 to 32, nothing else\n"
    "  check [FILE]          replays every game record and prints one line for\n"
    "                        each: ordinal, first line, N, S, T and its effect;\n"
    "                        where loading stops, says why and what is ignored\n"
    "  show [FILE] --game K  draws every position of game record K (1 = first),\n"
    "                        with each step's group, target peg, cost and counter\n"
    "  append FROM [FILE]    appends to FILE, one at a time through the game's own\n"
    "                        writer (under the log's lock, as the game saves), each\n"
    "                        game record of FROM that beats FILE's best count for\n"
    "                        its N: for the record.txt.unsaved-... file the game\n"
    "                        writes when it could not save a record, and for a\n"
    "                        record.txt.damaged-... file a save set aside, whose\n"
    "                        game records behind the damaged one are found and\n"
    "                        appended too\n"
    "\n"
    "Options:\n"
    "  --game K              the game record that show draws\n"
    "  -h, --help            this text\n"
    "  --                    ends the options (for a FILE that starts with '-')\n"
    "\n"
    "One damaged game record hides every game record after it, for good. The\n"
    "bytes the game ignores are counted from the first byte of the game record\n"
    "that stopped loading (its disk count, or the stray text where a disk count\n"
    "should be) to the end of the file; game records appended later fall in\n"
    "that range too.\n"
    "\n"
    "Exit status:\n"
    "  best   0; a missing or unreadable FILE gives the starting table, and a log\n"
    "         where loading stops early gives its table, each with a one-line\n"
    "         note on standard error\n"
    "  check  0 when loading reaches the end of FILE, 1 when it stops early,\n"
    "         2 when FILE cannot be read\n"
    "  show   0 when game K passed, 1 when loading stops inside or before it,\n"
    "         2 when FILE cannot be read\n"
    "  append 0 when every game record of FROM was appended or FILE already\n"
    "         gives its count, 1 when FROM stops loading early or a record does\n"
    "         not replay after FILE's, 2 when FROM cannot be read, 3 when FILE\n"
    "         could not be written (the message gives the reason)\n"
    "  any    2 for a usage error\n";

constexpr int kCannotRead = 2;

// Why a path cannot serve as the log, in the words a player would use.
std::string WhyUnreadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "no such file";
        return std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a regular file";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == EACCES ? "permission denied" : std::strerror(errno);
    ::close(fd);
    return "it cannot be opened";
}

// The log opened the way the loader opens it, closed on every way out.
class OpenLog {
public:
    explicit OpenLog(const std::string& path) : m_fd(pz::records::OpenRegularFileForReading(path)) {
        struct stat st {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) m_size = st.st_size;
    }
    ~OpenLog() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;
    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    long long size() const { return m_size; }

private:
    int m_fd;
    long long m_size = 0;
};

// Says on standard error why the log could not be opened; false in that case.
bool ReadableOrSay(const OpenLog& log, const std::string& path) {
    if (log.ok()) return true;
    std::fprintf(stderr, "pz-records: cannot read %s: %s\n", path.c_str(),
                 WhyUnreadable(path).c_str());
    return false;
}

const char* Plural(long long n, const char* one, const char* many) { return n == 1 ? one : many; }

// ---- best ------------------------------------------------------------------

int RunBest(const std::string& path) {
    PuzzleState s;
    s.InitTables();
    const LoadOutcome out = pz::records::LoadRecordsFromFile(path, s);
    if (out.reason == StopReason::CannotOpen) {
        std::fprintf(stderr, "pz-records: cannot read %s: %s; this is the starting table\n",
                     path.c_str(), WhyUnreadable(path).c_str());
    } else if (out.stoppedEarly()) {
        std::fprintf(
            stderr,
            "pz-records: loading stops at game %d (line %lld); 'pz-records check' tells why\n",
            out.failed.ordinal, static_cast<long long>(out.failed.startLine));
    }
    char line[64];
    std::string text;
    for (int n = 0; n <= pz::engine::kMaxDisks; ++n) {
        std::snprintf(line, sizeof line, "n=%2d: %9d\n", n, s.m_best[n]);
        text += line;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// ---- check -----------------------------------------------------------------

std::string GameHeader(const GameRecordInfo& g) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "game %d at line %lld: N=%d S=%d T=%d", g.ordinal,
                  static_cast<long long>(g.startLine), g.n, g.s, g.t);
    return buf;
}

std::string Effect(const GameRecordInfo& g) {
    if (!g.solved) return "passed but not solved";
    if (g.bestAfter == g.bestBefore) return "passed without effect";
    char buf[120];
    std::snprintf(buf, sizeof buf, "lowered the best count for N=%d from %d to %d", g.n,
                  g.bestBefore, g.bestAfter);
    return buf;
}

class CheckPrinter final : public pz::records::LoadObserver {
public:
    void OnGameRecord(const GameRecordInfo& g) override {
        std::printf("%s: %s\n", GameHeader(g).c_str(), Effect(g).c_str());
    }
};

void PrintStop(const LoadOutcome& out, long long fileSize) {
    const GameRecordInfo& g = out.failed;
    std::printf("game %d at line %lld: loading stops here\n", g.ordinal,
                static_cast<long long>(g.startLine));
    std::printf("  why: %s\n", pz::records::StopWhy(out).c_str());
    std::printf("  where: %s\n", pz::records::StopWhere(out).c_str());
    const long long ignored = fileSize > g.startOffset ? fileSize - g.startOffset : 0;
    std::printf(
        "  ignored: %lld %s, from byte offset %lld (where game %d starts) to the end of the file\n",
        ignored, Plural(ignored, "byte", "bytes"), static_cast<long long>(g.startOffset),
        g.ordinal);
}

int RunCheck(const std::string& path) {
    OpenLog log(path);
    if (!ReadableOrSay(log, path)) return kCannotRead;
    PuzzleState s;
    s.InitTables();
    CheckPrinter printer;
    pz::records::FdSource source(log.fd());
    const LoadOutcome out = pz::records::ReplayRecords(source, s, &printer);
    if (out.stoppedEarly()) {
        PrintStop(out, log.size());
        std::printf("result: %d game %s passed; loading stopped early at game %d\n", out.passed,
                    Plural(out.passed, "record", "records"), out.failed.ordinal);
        return 1;
    }
    std::printf("result: %d game %s passed; loading reached the end of the file\n", out.passed,
                Plural(out.passed, "record", "records"));
    return 0;
}

// ---- show ------------------------------------------------------------------

// Thrown by the observer once the wanted game record has passed, so a long
// log is not read to its end for nothing.
struct ShownGamePassed {};

struct ShownStep {
    StepInfo step;
    std::vector<int> group;
    pz::engine::Table pos{};
};

class ShowCollector final : public pz::records::LoadObserver {
public:
    explicit ShowCollector(int game) : m_game(game) {}

    void OnStep(const GameRecordInfo& g, const StepInfo& step, const PuzzleState& s) override {
        if (g.ordinal != m_game) return;
        ShownStep shown{step, {}, s.m_pos};
        for (int d = 1; d <= g.n; ++d) {
            if (s.m_mark[d] == 1) shown.group.push_back(d);
        }
        steps.push_back(std::move(shown));
    }
    void OnGameRecord(const GameRecordInfo& g) override {
        if (g.ordinal != m_game) return;
        passed = g;
        throw ShownGamePassed{};
    }

    std::vector<ShownStep> steps;
    GameRecordInfo passed;

private:
    int m_game;
};

// The four pegs side by side, each stack drawn top (smallest) to bottom.
void DrawPosition(const pz::engine::Table& pos, int n) {
    std::vector<int> stacks[pz::engine::kPegCount];
    for (int d = 1; d <= n; ++d) stacks[pos[d]].push_back(d);
    std::size_t height = 1;
    for (const auto& stack : stacks) height = std::max(height, stack.size());
    for (std::size_t row = 0; row < height; ++row) {
        std::string line;
        for (const auto& stack : stacks) {
            const std::size_t empty = height - stack.size();
            line += "   ";
            line += row < empty ? '|' : pz::records::DiskSymbol(stack[row - empty]);
        }
        std::printf("%s\n", line.c_str());
    }
    std::printf("---0---1---2---3\n");
}

std::string GroupText(const std::vector<int>& group) {
    std::string text = "{";
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (i > 0) text += ",";
        text += std::to_string(group[i]);
    }
    return text + "}";
}

void DrawSteps(const ShowCollector& c, int n) {
    std::printf("opening position, counter 0\n");
    DrawPosition(pz::engine::Table{}, n);
    for (const ShownStep& st : c.steps) {
        std::printf(
            "step %d (snapshot line %d, line %lld): group %s from peg %d to peg %d, cost %lld, "
            "counter %d\n",
            st.step.snapshotIndex - 1, st.step.snapshotIndex, static_cast<long long>(st.step.line),
            GroupText(st.group).c_str(), st.step.from, st.step.to,
            static_cast<long long>(st.step.cost), st.pos[0]);
        DrawPosition(st.pos, n);
    }
}

int RunShow(const std::string& path, int game) {
    OpenLog log(path);
    if (!ReadableOrSay(log, path)) return kCannotRead;
    PuzzleState s;
    s.InitTables();
    ShowCollector collector(game);
    pz::records::FdSource source(log.fd());
    LoadOutcome out;
    try {
        out = pz::records::ReplayRecords(source, s, &collector);
    } catch (const ShownGamePassed&) {
        const GameRecordInfo& g = collector.passed;
        std::printf("%s\n", GameHeader(g).c_str());
        DrawSteps(collector, g.n);
        std::printf("result: %s\n", Effect(g).c_str());
        return 0;
    }
    if (!out.stoppedEarly()) {
        std::fprintf(stderr, "pz-records: %s holds %d game %s; there is no game %d\n", path.c_str(),
                     out.passed, Plural(out.passed, "record", "records"), game);
        return 1;
    }
    const GameRecordInfo& g = out.failed;
    if (g.ordinal != game) {
        std::fprintf(
            stderr,
            "pz-records: loading stops at game %d (line %lld), so game %d is never reached\n",
            g.ordinal, static_cast<long long>(g.startLine), game);
        return 1;
    }
    // The game record that stops loading: show as much of it as was replayed.
    const bool countsRead = out.reason != StopReason::DiskCountNotNumber &&
                            out.reason != StopReason::DiskCountTooLarge &&
                            out.reason != StopReason::DiskCountOutOfRange &&
                            out.reason != StopReason::MissingSnapshotCount;
    if (countsRead) {
        std::printf("game %d at line %lld: N=%d S=%d\n", g.ordinal,
                    static_cast<long long>(g.startLine), g.n, g.s);
        DrawSteps(collector, g.n);
    } else {
        std::printf("game %d at line %lld\n", g.ordinal, static_cast<long long>(g.startLine));
    }
    std::printf("loading stops here: %s; %s\n", pz::records::StopWhy(out).c_str(),
                pz::records::StopWhere(out).c_str());
    return 1;
}

// ---- append ----------------------------------------------------------------

// Where each game record of a file starts, and where loading stopped.
class RecordSpans final : public pz::records::LoadObserver {
public:
    void OnGameRecord(const GameRecordInfo& info) override {
        starts.push_back(info.startOffset);
        sizes.push_back(info.n);
    }
    std::vector<std::int64_t> starts;
    std::vector<std::int32_t> sizes;
};

// Thrown by the observer once a game record has passed: the search needs
// only the first one, not the rest of a long file.
struct OneRecordPassed {};

class FirstRecord final : public pz::records::LoadObserver {
public:
    void OnGameRecord(const GameRecordInfo&) override { throw OneRecordPassed{}; }
};

// True when a game record starts at `at` and loads, with the best counts of `s`.
bool LoadsAt(const std::string& bytes, std::size_t at, const PuzzleState& s) {
    PuzzleState trial = s;
    FirstRecord first;
    pz::records::MemorySource rest(std::string_view(bytes).substr(at));
    try {
        pz::records::ReplayRecords(rest, trial, &first);
    } catch (const OneRecordPassed&) {
        return true;
    }
    return false;
}

// One game record of FROM: its bytes and its disk count.
struct FoundRecord {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int32_t n = 0;
};

// The game records of `bytes` that load. Where loading stops early, the search
// goes on from the next line on for a game record that loads behind the
// damage, and so on to the end: a file that a save set aside holds the
// damaged game record and, behind it, every record that stood after it in the
// log, which are taken back too. `damage` gets where each stop was.
std::vector<FoundRecord> FindRecords(const std::string& bytes, std::vector<LoadOutcome>& damage) {
    std::vector<FoundRecord> found;
    PuzzleState scratch;
    scratch.InitTables();
    std::size_t from = 0;
    while (from < bytes.size()) {
        RecordSpans spans;
        pz::records::MemorySource source(std::string_view(bytes).substr(from));
        const LoadOutcome out = pz::records::ReplayRecords(source, scratch, &spans);
        const std::size_t stop =
            from + static_cast<std::size_t>(out.stoppedEarly() ? out.failed.startOffset
                                                               : out.stopOffset);
        for (std::size_t k = 0; k < spans.starts.size(); ++k) {
            const std::size_t begin = from + static_cast<std::size_t>(spans.starts[k]);
            const std::size_t end = k + 1 < spans.starts.size()
                                        ? from + static_cast<std::size_t>(spans.starts[k + 1])
                                        : stop;
            found.push_back({begin, end, spans.sizes[k]});
        }
        if (!out.stoppedEarly()) break;
        damage.push_back(out);
        damage.back().failed.startOffset = static_cast<std::int64_t>(stop);
        // The next line on which a game record loads, with the best counts
        // the records before it left.
        std::size_t next = bytes.find('\n', stop);
        from = bytes.size();
        for (; next != std::string::npos; next = bytes.find('\n', next + 1)) {
            if (LoadsAt(bytes, next + 1, scratch)) {
                from = next + 1;
                break;
            }
        }
    }
    return found;
}

int RunAppend(const std::string& from, const std::string& path) {
    std::string bytes;
    {
        const int fd = pz::records::OpenRegularFileForReading(from);
        if (fd < 0) {
            std::fprintf(stderr, "pz-records: cannot read %s\n", from.c_str());
            return kCannotRead;
        }
        char buf[65536];
        for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) {
            bytes.append(buf, static_cast<std::size_t>(got));
        }
        ::close(fd);
    }
    std::vector<LoadOutcome> damage;
    const std::vector<FoundRecord> records = FindRecords(bytes, damage);
    int status = damage.empty() ? 0 : 1;
    for (std::size_t d = 0; d < damage.size(); ++d) {
        const LoadOutcome& out = damage[d];
        if (d == 0) {
            std::printf("%s stops loading at game %d: %s; the game records before it are appended",
                        from.c_str(), out.failed.ordinal, pz::records::StopWhy(out).c_str());
        } else {
            std::printf("%s stops loading again at byte %lld: %s", from.c_str(),
                        static_cast<long long>(out.failed.startOffset),
                        pz::records::StopWhy(out).c_str());
        }
        std::printf(", and those that load behind it\n");
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
        // The record's own bytes, with the line ends the writer gives it.
        std::string text = bytes.substr(records[k].begin, records[k].end - records[k].begin);
        while (!text.empty() && pz::records::IsSpace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        text = pz::records::NormalizeLineEnds(text + "\n\n");
        const int n = records[k].n;
        bool replays = true;
        std::int32_t total = 0;
        pz::records::SaveOptions options;
        options.compose = [&](const PuzzleState& loaded) -> std::optional<std::string> {
            // Replayed behind FILE's own records, as the game will replay it.
            PuzzleState after = loaded;
            pz::records::MemorySource source(text);
            const LoadOutcome one = pz::records::ReplayRecords(source, after);
            replays = one.passed == 1 && !one.stoppedEarly();
            total = after.m_best[n];
            if (!replays || after.m_best[n] >= loaded.m_best[n]) return std::nullopt;
            return text;
        };
        PuzzleState game;
        game.m_nDisks = n;
        const pz::records::SaveReport report = pz::records::SaveGameRecord(path, game, options);
        if (!report.setAside.empty()) {
            std::printf("%s stopped loading at game %d; its last %llu bytes were moved to %s\n",
                        path.c_str(), report.load.failed.ordinal,
                        static_cast<unsigned long long>(report.setAsideBytes),
                        report.setAside.c_str());
        }
        if (report.saved()) {
            std::printf("game %zu (n=%d, %d moves): appended to %s\n", k + 1, n, total,
                        path.c_str());
        } else if (report.result == pz::records::SaveResult::NotBetter) {
            if (replays) {
                std::printf("game %zu (n=%d): not appended, %s already gives %d\n", k + 1, n,
                            path.c_str(), report.bestBefore);
            } else {
                std::printf("game %zu (n=%d): not appended, it does not replay after %s's "
                            "records\n",
                            k + 1, n, path.c_str());
                status = std::max(status, 1);
            }
        } else {
            std::fprintf(stderr, "pz-records: cannot write %s: %s; it is left as it was\n",
                         path.c_str(), report.Reason().c_str());
            return 3;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    pz::tools::ArgumentReader args("pz-records", argc, argv);
    if (args.HelpAsked()) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    std::vector<std::string> words;
    std::optional<int> game;
    while (args.Next()) {
        if (args.AtWord()) {
            words.push_back(args.Current());
        } else if (args.AtOption("--game")) {
            const std::optional<std::string> value = args.Value();
            if (!value) return args.UsageError("--game needs a game record number");
            if (game) return args.UsageError("--game given twice");
            game = pz::engine::ParseWholeNumber(*value, 1, INT_MAX);
            if (!game) {
                return args.UsageError("--game needs a whole number from 1 up, not '" + *value +
                                       "'");
            }
        } else {
            return args.UsageError("unknown option '" + args.Current() + "'");
        }
    }
    if (words.empty()) return args.UsageError("missing command: best, check, show or append");
    const std::string command = words[0];
    if (command == "append") {
        if (game) return args.UsageError("--game belongs to show, not append");
        if (words.size() < 2) return args.UsageError("append needs the FROM file");
        if (words.size() > 3) return args.UsageError("too many arguments: append FROM [FILE]");
        const std::string target = words.size() == 3 ? words[2] : pz::records::kRecordFileName;
        if (words[1].empty() || target.empty()) return args.UsageError("FILE is an empty name");
        return args.Finish(RunAppend(words[1], target));
    }
    if (command != "best" && command != "check" && command != "show") {
        return args.UsageError("unknown command '" + command + "'");
    }
    if (words.size() > 2)
        return args.UsageError("too many arguments: " + command + " takes at most one FILE");
    const std::string path = words.size() == 2 ? words[1] : pz::records::kRecordFileName;
    if (path.empty()) return args.UsageError("FILE is an empty name");
    if (command == "show" && !game) return args.UsageError("show needs --game K");
    if (command != "show" && game) return args.UsageError("--game belongs to show, not " + command);
    const int status = command == "best"    ? RunBest(path)
                       : command == "check" ? RunCheck(path)
                                            : RunShow(path, *game);
    return args.Finish(status);
}
