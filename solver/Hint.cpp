/*
 * Answers "which step next" in two ways, both doing the heavy work once so that later queries only
 * read. Build searches outward from the goal and stores a small code per position, which
 * DistanceTable::NextStep compares with the codes of the neighbours. KnownPath instead replays a
 * known solution from position 0 and remembers which step leaves each position.
 */
#include "solver/Hint.h"

#include "solver/KnownSolution.h"

namespace pz::solver {

Position PositionOfPegs(const engine::Table& pos, int n) {
    Position x = 0;
    for (int d = 1; d <= n; ++d) x = WithPeg(x, d, pos[d] & 3);
    return x;
}

DistanceTable DistanceTable::Build(int n, const std::atomic<bool>* cancelled) {
    DistanceTable table;
    if (n < 0 || n > kDistanceTableMaxDisks) return table;
    const std::size_t positions = std::size_t{1} << (2 * n);
    table.m_codes.assign((positions + 31) / 32, 0);
    const auto set = [&table](Position x, int code) {
        // OR cannot clear bits, so a slot may be written only while it is still 0. Position 37
        // lands in word 1, shifted by 10.
        table.m_codes[x >> 5] |= std::uint64_t(code) << (2 * (x & 31));
    };
    const Position low = LowBits(n);
    // Positions fit 26 bits at 13 disks: a layer is a list of 32-bit words.
    std::vector<std::uint32_t> layer{static_cast<std::uint32_t>(Tower(n, 3))};
    std::vector<std::uint32_t> next;
    set(layer.front(), 1);
    for (int distance = 1; !layer.empty(); ++distance) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) return DistanceTable{};
        // Distances 1, 2, 3 give codes 2, 3, 1; 0 stays free to mean not reached.
        const int code = 1 + distance % 3;
        next.clear();
        for (const std::uint32_t x : layer) {
            Position out[3];
            const int count = SingleSteps(x, low, out);
            for (int i = 0; i < count; ++i) {
                // The first visit comes from the nearest layer, so a later one must not replace
                // its code.
                if (table.Code(out[i]) != 0) continue;
                set(out[i], code);
                next.push_back(static_cast<std::uint32_t>(out[i]));
            }
        }
        layer.swap(next);
    }
    // Set last: until here the table counts as empty.
    table.m_n = n;
    return table;
}

std::optional<Move> DistanceTable::NextStep(Position x) const {
    // Must precede Code, which would index an empty vector.
    if (Empty()) return std::nullopt;
    const int code = Code(x);
    if (code == 0 || x == Tower(m_n, 3)) return std::nullopt;
    // One step nearer: distance - 1, whose residue is two on from this one's.
    const int nearer = 1 + (code - 1 + 2) % 3;
    Position out[3];
    const int count = SingleSteps(x, LowBits(m_n), out);
    for (int i = 0; i < count; ++i) {
        if (Code(out[i]) == nearer) return StepBetween(x, out[i], m_n);
    }
    return std::nullopt;
}

KnownPath::KnownPath(int n) : m_n(n), m_steps(KnownSolutionSteps(n)) {
    Position x = 0;
    m_stepFrom.reserve(m_steps.size());
    for (std::size_t i = 0; i < m_steps.size(); ++i) {
        // A position met twice keeps its later step: the shorter way on.
        m_stepFrom[x] = i;
        // Moving after recording leaves the final position without an entry of its own.
        x = WithPeg(x, m_steps[i].disk, m_steps[i].to);
    }
}

std::optional<Move> KnownPath::NextStep(Position x) const {
    const auto it = m_stepFrom.find(x);
    if (it == m_stepFrom.end()) return std::nullopt;
    return m_steps[it->second];
}

}  // namespace pz::solver
