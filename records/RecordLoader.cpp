#include "records/RecordLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

namespace {

class Replayer {
public:
    Replayer(ByteSource& source, PuzzleState& s, LoadObserver* observer)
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
            if (info.n < 1 || info.n > kMaxDisks) return Stop(StopReason::DiskCountOutOfRange, info);

            m_s.m_pos.fill(0);
            if (m_in.ReadInt(info.s) != IntRead::Ok) return Stop(StopReason::MissingSnapshotCount, info);
            // The first snapshot line is never decoded: replay starts from the opening.
            for (int p = 0; p < kPegCount; ++p) {
                if (!m_in.ReadToken()) return Stop(StopReason::MissingField, info, 1);
            }
            for (std::int32_t i = 2; i <= info.s; ++i) {
                const StopReason r = Step(info, i);
                if (r != StopReason::EndOfFile) return Stop(r, info, i);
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
    // EndOfFile here means "the step passed".
    StopReason Step(const GameRecordInfo& info, int index) {
        const int n = info.n;
        // Symbols 1..9 and A..Z name disks 1..35; entries above n are never looked at.
        std::array<std::int32_t, 36> nk{};
        m_s.m_mark.fill(0);
        const bool atLineStart = m_in.SkipSpace();
        StepInfo step;
        step.snapshotIndex = index;
        step.line = m_in.line();
        if (!atLineStart) return StopReason::MissingField;
        for (int p = 0; p < kPegCount; ++p) {
            if (!m_in.ReadToken()) return StopReason::MissingField;
            const int len = m_in.tokenKept() < n ? m_in.tokenKept() : n;
            const char* field = m_in.token();
            for (int i = 0; i < len; ++i) {
                const int d = DiskOfSymbol(static_cast<unsigned char>(field[i]));
                if (d != 0) nk[static_cast<std::size_t>(d)] = p;
            }
        }
        int to = -1;
        for (int d = 1; d <= n; ++d) {
            if (nk[static_cast<std::size_t>(d)] == m_s.m_pos[d]) continue;
            m_s.m_mark[d] = 1;
            if (to == -1) {
                to = nk[static_cast<std::size_t>(d)];
            } else if (nk[static_cast<std::size_t>(d)] != to) {
                return StopReason::TwoDestinations;
            }
        }
        int from = -1;
        for (int d = 1; d <= n; ++d) {
            if (m_s.m_mark[d] != 1) continue;
            if (from == -1) {
                from = m_s.m_pos[d];
            } else if (m_s.m_pos[d] != from) {
                return StopReason::TwoSources;
            }
        }
        if (to == -1) return StopReason::NothingChanged;
        const MoveResult moved = m_s.ApplyGroupMove(n, to);
        if (!moved.applied) return StopReason::MoveRefused;
        if (m_observer) {
            step.from = from;
            step.to = to;
            step.cost = moved.cost;
            m_observer->OnStep(info, step, m_s);
        }
        return StopReason::EndOfFile;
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
    PuzzleState& m_s;
    LoadObserver* m_observer;
    LoadOutcome m_out;
};

}  // namespace

LoadOutcome ReplayRecords(ByteSource& source, PuzzleState& s, LoadObserver* observer) {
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

LoadOutcome LoadRecordsFromFile(const std::string& path, PuzzleState& s, LoadObserver* observer) {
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
