// Games made the way play makes them, for tests of every layer.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Play.h"
#include "engine/PuzzleState.h"

namespace pz::test {

// A state after InitTables with `n` disks in a fresh game: the start of play
// without stored records.
engine::PuzzleState FreshGame(int n);
// Picks up disk d and puts it down on peg t through the play operations, then
// releases the button.
void PickAndPut(engine::PuzzleState& s, int d, int t, const engine::PlayServices& io);

// A one-disk game of single steps that goes to peg 1 and back `returns`
// times, then on to peg 3: its total does not depend on the best counts the
// records saved before it leave, whatever order the saves land in, and each
// value of `returns` gives a record of its own length.
engine::PuzzleState OneDiskWalk(int returns);

// A game of n disks made of up to `moves` random legal moves (tools::GamePlayer),
// priced with `best`. When it ends solved below best[n], best[n] is lowered as
// the loader would.
engine::PuzzleState RandomGame(int n, int moves, std::uint64_t seed, engine::Table& best);

// Seed for a randomised test: PZ_TEST_SEED when set, else the given default.
std::uint64_t SeedFromEnvironment(std::uint64_t fallback);
// For SCOPED_TRACE: the seed and how to run the test again with it.
std::string SeedNote(std::uint64_t seed);

}  // namespace pz::test
