#include "records/RecordLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "records/RecordFormat.h"

namespace pz::records {

const char* Describe(StopReason reason) {
    switch (reason) {
    case StopReason::EndOfFile: return "end of file";
    case StopReason::CannotOpen: return "the file cannot be opened";
    case StopReason::DiskCountNotNumber: return "the disk count is not a number";
    case StopReason::DiskCountTooLarge: return "the disk count has more digits than 32 bits hold";
    case StopReason::DiskCountOutOfRange: return "the disk count is not between 1 and 32";
    case StopReason::MissingSnapshotCount: return "the snapshot count cannot be read";
    case StopReason::MissingField: return "the file ends inside a snapshot line";
    case StopReason::TwoDestinations: return "the changed disks went to two different pegs";
    case StopReason::TwoSources: return "the changed disks came from two different pegs";
    case StopReason::NothingChanged: return "the snapshot line repeats the position before it";
    case StopReason::MoveRefused: return "the move rule does not allow this step";
    case StopReason::MissingTotal: return "the total cannot be read";
    case StopReason::TotalMismatch: return "the total differs from the replayed move count";
    }
    return "unknown";
}

std::string StopWhy(const LoadOutcome& out) {
    std::string why = Describe(out.reason);
    char buf[96];
    if (out.reason == StopReason::DiskCountOutOfRange) {
        std::snprintf(buf, sizeof buf, " (N=%d)", out.failed.n);
        why += buf;
    } else if (out.reason == StopReason::TotalMismatch) {
        std::snprintf(buf, sizeof buf, " (recorded %d, replayed %d)", out.failed.t,
                      out.failed.replayed);
        why += buf;
    }
    return why;
}

std::string StopWhere(const LoadOutcome& out) {
    char buf[128];
    if (out.snapshotIndex > 0) {
        std::snprintf(buf, sizeof buf,
                      "snapshot line %d of the game record, reading stopped on line %lld",
                      out.snapshotIndex, static_cast<long long>(out.stopLine));
    } else {
        std::snprintf(buf, sizeof buf, "reading stopped on line %lld",
                      static_cast<long long>(out.stopLine));
    }
    return buf;
}

namespace {

// DiskOfSymbol for every byte, looked up once per field character.
struct SymbolTable {
    std::array<std::uint8_t, 256> disk{};
    constexpr SymbolTable() {
        for (int c = 0; c < 256; ++c) {
            disk[static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(DiskOfSymbol(static_cast<unsigned char>(c)));
        }
    }
};
inline constexpr SymbolTable kSymbols{};

class Replayer {
public:
    Replayer(ByteSource& source, engine::PuzzleState& s, LoadObserver* observer)
        : m_in(source), m_s(s), m_observer(observer) {}

    LoadOutcome Run() {
        for (;;) {
            GameRecordInfo info;
            info.ordinal = m_out.passed + 1;
            const bool more = m_in.SkipSpace();
            info.startLine = m_in.line();
            info.startOffset = m_in.offset();
            if (!more) return Stop(StopReason::EndOfFile, info);
            const IntRead nRead = m_in.ReadInt(info.n);
            if (nRead == IntRead::NotANumber) return Stop(StopReason::DiskCountNotNumber, info);
            if (nRead == IntRead::TooLarge) return Stop(StopReason::DiskCountTooLarge, info);
            if (info.n < 1 || info.n > engine::kMaxDisks)
                return Stop(StopReason::DiskCountOutOfRange, info);

            m_s.m_pos.fill(0);
            if (m_in.ReadInt(info.s) != IntRead::Ok)
                return Stop(StopReason::MissingSnapshotCount, info);
            // The first snapshot line is never decoded: replay starts from the opening.
            for (int p = 0; p < engine::kPegCount; ++p) {
                if (!m_in.ReadToken()) return Stop(StopReason::MissingField, info, 1);
            }
            // Counted in 64 bits: S may be the largest 32-bit value.
            for (std::int64_t i = 2; i <= info.s; ++i) {
                if (const auto stop = Step(info, static_cast<int>(i))) {
                    return Stop(*stop, info, static_cast<int>(i));
                }
            }
            info.replayed = m_s.m_pos[0];
            if (m_in.ReadInt(info.t) != IntRead::Ok) return Stop(StopReason::MissingTotal, info);
            if (info.t != m_s.m_pos[0]) return Stop(StopReason::TotalMismatch, info);

            info.solved = m_s.IsSolved(info.n);
            info.bestBefore = m_s.m_best[info.n];
            if (info.solved && m_s.m_pos[0] < m_s.m_best[info.n]) m_s.m_best[info.n] = m_s.m_pos[0];
            info.bestAfter = m_s.m_best[info.n];
            ++m_out.passed;
            if (m_observer) m_observer->OnGameRecord(info);
        }
    }

private:
    // Marks 1..n are rewritten by every step; these clear what a step that
    // stops early has not reached yet, as if all had been cleared first.
    void ClearMarks(int from, int n) {
        for (int d = from; d <= n; ++d) m_s.m_mark[d] = 0;
    }

    // Replays one snapshot line: why loading stops there, or nothing when the
    // step passed.
    std::optional<StopReason> Step(const GameRecordInfo& info, int index) {
        const int n = info.n;
        // Symbols 1..9 and A..Z name disks 1..35; entry 0 collects the
        // characters that name no disk. Entries 0 and above n are never read.
        std::array<std::int8_t, 48> nk{};
        // Every mark is cleared before a step. The first step of the load clears
        // the whole table and the first of each game record entries 0..32; after
        // that only marks 1..n can be set, and the step rewrites each of them.
        if (m_firstStep) {
            m_s.m_mark.fill(0);
            m_firstStep = false;
        } else if (index == 2) {
            std::fill_n(m_s.m_mark.begin(), engine::kMaxDisks + 1, 0);
        }
        const bool atLineStart = m_in.SkipSpace();
        StepInfo step;
        step.snapshotIndex = index;
        step.line = m_in.line();
        if (!atLineStart) {
            ClearMarks(1, n);
            return StopReason::MissingField;
        }
        for (int p = 0; p < engine::kPegCount; ++p) {
            if (!m_in.ReadToken()) {
                ClearMarks(1, n);
                return StopReason::MissingField;
            }
            const int len = m_in.tokenKept() < n ? m_in.tokenKept() : n;
            const char* field = m_in.token();
            // Every character stores, dots into the unread entry 0: a loop of
            // fixed length per game record, with no branch to mispredict.
            for (int i = 0; i < len; ++i) {
                nk[kSymbols.disk[static_cast<unsigned char>(field[i])]] =
                    static_cast<std::int8_t>(p);
            }
        }
        // The changed disks are marked; the first fixes the destination, and
        // any other must go there too.
        int to = -1;
        for (int d = 1; d <= n; ++d) {
            const int now = nk[static_cast<std::size_t>(d)];
            const bool changed = now != m_s.m_pos[d];
            m_s.m_mark[d] = changed ? 1 : 0;
            if (!changed) continue;
            if (to < 0) {
                to = now;
            } else if (now != to) {
                // Marks stop at the disk that went elsewhere.
                ClearMarks(d + 1, n);
                return StopReason::TwoDestinations;
            }
        }
        if (to < 0) return StopReason::NothingChanged;
        // The first changed disk fixes the source, and any other must come from there too.
        int from = -1;
        for (int d = 1; d <= n; ++d) {
            if (m_s.m_mark[d] == 0) continue;
            if (from < 0) {
                from = m_s.m_pos[d];
            } else if (m_s.m_pos[d] != from) {
                return StopReason::TwoSources;
            }
        }
        const engine::MoveResult moved = m_s.ApplyGroupMove(n, to);
        if (!moved.applied) return StopReason::MoveRefused;
        if (m_observer) {
            step.from = from;
            step.to = to;
            step.cost = moved.cost;
            m_observer->OnStep(info, step, m_s);
        }
        return std::nullopt;
    }

    LoadOutcome Stop(StopReason reason, const GameRecordInfo& info, int snapshotIndex = 0) {
        m_out.reason = reason;
        if (reason != StopReason::EndOfFile) {
            m_out.failed = info;
            m_out.snapshotIndex = snapshotIndex;
        }
        m_out.stopLine = m_in.line();
        m_out.stopOffset = m_in.offset();
        return m_out;
    }

    TokenReader m_in;
    bool m_firstStep = true;
    engine::PuzzleState& m_s;
    LoadObserver* m_observer;
    LoadOutcome m_out;
};

}  // namespace

LoadOutcome ReplayRecords(ByteSource& source, engine::PuzzleState& s, LoadObserver* observer) {
    return Replayer(source, s, observer).Run();
}

int OpenRegularFileForReading(const std::string& path) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

LoadOutcome LoadRecordsFromFile(const std::string& path, engine::PuzzleState& s,
                                LoadObserver* observer) {
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) {
        LoadOutcome out;
        out.reason = StopReason::CannotOpen;
        return out;
    }
    s.m_pFile = fd;
    FdSource source(fd);
    LoadOutcome out = ReplayRecords(source, s, observer);
    ::close(fd);
    s.m_pFile = -1;
    return out;
}

}  // namespace pz::records
