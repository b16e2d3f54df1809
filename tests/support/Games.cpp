#include "Games.h"

#include <cstdlib>

#include "tools/LegalGame.h"

namespace pz::test {

engine::PuzzleState FreshGame(int n) {
    engine::PuzzleState s;
    s.InitTables();
    s.m_nDisks = n;
    s.ResetGame();
    return s;
}

void PickAndPut(engine::PuzzleState& s, int d, int t, const engine::PlayServices& io) {
    engine::SelectGroup(s, d);
    engine::MoveHeldGroup(s, t, io);
    engine::ClearMarks(s);
}

engine::PuzzleState OneDiskWalk(int returns) {
    engine::PuzzleState s = FreshGame(1);
    // Single steps between neighbouring pegs: the rule allows every one.
    auto step = [&s](int peg) {
        s.m_mark[1] = 1;
        s.ApplyGroupMove(1, peg);
        s.PushSnapshot();
    };
    for (int i = 0; i < returns; ++i) {
        step(1);
        step(0);
    }
    step(1);
    step(2);
    step(3);
    return s;
}

engine::PuzzleState RandomGame(int n, int moves, std::uint64_t seed, engine::Table& best) {
    engine::PuzzleState s = FreshGame(n);
    s.m_best = best;
    tools::Random rng(seed);
    tools::GamePlayer(s).RandomMoves(rng, moves);
    best = s.m_best;
    return s;
}

std::uint64_t SeedFromEnvironment(std::uint64_t fallback) {
    const char* text = std::getenv("PZ_TEST_SEED");
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 0);
}

std::string SeedNote(std::uint64_t seed) {
    return "seed " + std::to_string(seed) + " (rerun with PZ_TEST_SEED=" + std::to_string(seed) +
           ")";
}

}  // namespace pz::test
