// Random legal games and whole record logs of them, for the log generator, the
// loader's benchmark, the round-trip fuzzer and the record log's tests: every
// move is one the player could make with the mouse, so the loader must accept
// every game record made here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "engine/PuzzleState.h"

namespace pz::tools {

// The one random source of the games made here: the same seed gives the same games.
using Random = std::mt19937_64;

// Plays one game on s (m_nDisks set, ResetGame done, m_best as at play time).
// Each move picks up a disk with every smaller disk on its peg and puts the
// group down under the move rule; a solved board that beats the best count
// lowers s.m_best[n] as play does. Nothing is shown or saved.
class GamePlayer {
public:
    explicit GamePlayer(engine::PuzzleState& s) : m_s(s) {}

    // Picks up disk d and puts it (with the disks above it) on peg t;
    // true when the move was applied. Refused moves leave no trace.
    bool Move(int d, int t);
    // Up to `moves` random moves of a random disk to a random peg, at most
    // four tries each; stops once solved, since play prices later moves with
    // the lowered best count and the loader with the one from before the game.
    void RandomMoves(Random& rng, int moves);
    // Brings every disk to peg 3 from wherever they stand, legally, one disk
    // at a time; jumps a whole tower at once where `rng` says so and it is allowed.
    void Solve(Random* rng = nullptr);
    bool solved() const { return m_s.IsSolved(m_s.m_nDisks); }

private:
    // Brings disks 1..m onto peg b.
    void Gather(int m, int b, Random* rng);

    engine::PuzzleState& m_s;
};

// What WriteLegalLog wrote; `complete` is false when `out` refused a write.
struct WrittenLog {
    std::int64_t bytes = 0;
    int records = 0;
    bool complete = true;
};

// Writes to `out` a record log of at least minBytes made of random games:
// mostly small and middling towers, now and then a full one, each a random
// walk of 20 to 419 moves priced with the best counts the loader holds when it
// reaches that game record, so the whole log loads to its end. The same seed
// gives the same log.
WrittenLog WriteLegalLog(std::FILE* out, std::int64_t minBytes, std::uint64_t seed);
// The same into a new file at `path`; `complete` is false also when the file
// could not be made or closed.
WrittenLog WriteLegalLogFile(const std::string& path, std::int64_t minBytes, std::uint64_t seed);

// The seed of the log the loader's benchmark reads, and of pz-records-gen by default.
inline constexpr std::uint64_t kBenchLogSeed = 20261215;

}  // namespace pz::tools
