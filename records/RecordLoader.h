// Replays the record log and lowers the best counts from the games that pass.
// Loading stops silently at the first game record that fails; every game
// record behind that point is ignored, and the outcome says why it stopped.
#pragma once

#include <cstdint>
#include <string>

#include "engine/PuzzleState.h"
#include "records/TokenReader.h"

namespace pz::records {

enum class StopReason {
    EndOfFile,            // only white space after the last game record: the normal end
    CannotOpen,           // no file, not a regular file, or no right to read it
    DiskCountNotNumber,   // text where a disk count should start
    DiskCountTooLarge,    // a disk count with more digits than 32 bits hold
    DiskCountOutOfRange,  // below 1 or above 32
    MissingSnapshotCount,
    MissingField,     // the file ends inside a snapshot line
    TwoDestinations,  // the changed disks went to different pegs
    TwoSources,       // the changed disks came from different pegs
    NothingChanged,   // a snapshot line repeats the position before it
    MoveRefused,      // the move rule does not allow the step
    MissingTotal,
    TotalMismatch,  // the total differs from the replayed counter
};

// Plain words for a reason, for people reading a report.
const char* Describe(StopReason reason);

// One game record as far as it was read.
struct GameRecordInfo {
    int ordinal = 0;               // 1 for the first game record of the file
    std::int64_t startLine = 0;    // line of its disk count
    std::int64_t startOffset = 0;  // byte offset of its disk count
    std::int32_t n = 0;
    std::int32_t s = 0;
    std::int32_t t = 0;         // recorded total (valid once read)
    std::int32_t replayed = 0;  // counter the replay reached
    bool solved = false;
    std::int32_t bestBefore = 0;  // m_best[n] before this game record
    std::int32_t bestAfter = 0;
};

// One replayed step; pos and marks are in the state passed to OnStep.
struct StepInfo {
    int snapshotIndex = 0;  // 2..S: which snapshot line of the game record
    std::int64_t line = 0;  // file line where that snapshot line starts
    int from = 0;
    int to = 0;
    std::int64_t cost = 0;
};

class LoadObserver {
public:
    virtual ~LoadObserver() = default;
    // After each applied step; s.m_mark holds the group, s.m_pos the new position.
    virtual void OnStep(const GameRecordInfo&, const StepInfo&, const engine::PuzzleState&) {}
    // After each game record that passed (whether or not it lowered a best count).
    virtual void OnGameRecord(const GameRecordInfo&) {}
};

struct LoadOutcome {
    StopReason reason = StopReason::EndOfFile;
    GameRecordInfo failed;        // the game record that stopped loading, if any
    int snapshotIndex = 0;        // the snapshot line where it failed, 0 if outside one
    std::int64_t stopLine = 0;    // line of the byte where reading stopped
    std::int64_t stopOffset = 0;  // bytes consumed when it stopped
    int passed = 0;               // game records that passed
    bool stoppedEarly() const {
        return reason != StopReason::EndOfFile && reason != StopReason::CannotOpen;
    }
};

// For a load that stopped early: why, with the figures that make it concrete,
// and where ("snapshot line 3 of the game record, reading stopped on line 12").
std::string StopWhy(const LoadOutcome& out);
std::string StopWhere(const LoadOutcome& out);

// Replays every game record of the source into s.m_pos/m_mark and lowers
// s.m_best. Expects s.m_best to hold its starting values or earlier results.
LoadOutcome ReplayRecords(ByteSource& source, engine::PuzzleState& s,
                          LoadObserver* observer = nullptr);

// Opens path without following it into a directory, FIFO or device (those
// count as files that cannot be opened) and replays it. The descriptor is
// held in s.m_pFile while open.
LoadOutcome LoadRecordsFromFile(const std::string& path, engine::PuzzleState& s,
                                LoadObserver* observer = nullptr);

// Opens path for reading only when it is (or links to) a regular file; -1
// otherwise. Never blocks on a FIFO.
int OpenRegularFileForReading(const std::string& path);

}  // namespace pz::records
