/*
 * Computes lower bounds on the steps to a goal set by splitting the disks into groups and
 * searching one distance table for each group size. From these tables MakeLeast() derives smaller
 * ones for positions whose smallest disks are left open. The private constructor can lay out the
 * groups without searching: PlannedBytes() uses that to count bytes, and Load() to fill the tables
 * from a file. An object made that way can give bounds only once its tables are filled and
 * MakeLeast() has run, in that order.
 */
#include "solver/GoalSetBounds.h"

#include <algorithm>
#include <stdexcept>

#include "solver/Checkpoint.h"

namespace pz::solver {

namespace {

constexpr const char* kKind = "bounds";
// Load() turns down a file of any other version, so a change to what Save() writes needs a new
// number here.
constexpr int kVersion = 1;

std::string PegsField(PegPair pegs) { return std::to_string(pegs.low) + std::to_string(pegs.high); }

}  // namespace

GoalSetBounds::GoalSetBounds(int k, PegPair pegs, int widest)
    : GoalSetBounds(k, pegs, widest, true) {}

GoalSetBounds::GoalSetBounds(int k, PegPair pegs, int widest, bool search)
    : m_k(k), m_pegs(pegs), m_widest(widest), m_tables(static_cast<std::size_t>(widest) + 1) {
    if (k < 0 || k > 31 || widest < 1 || widest > 16 || pegs.low < 0 || pegs.low >= pegs.high ||
        pegs.high > 3)
        throw std::invalid_argument("goal-set bounds out of range");
    // From the largest disk down, so that the widest table takes the disks
    // whose steps are dearest.
    for (int top = k; top > 0; top -= widest) {
        // With k = 20 and widest = 14 the first group has 14 disks at shift 12, and the second the
        // remaining 6 at shift 0. With k = 0 there are no groups and every bound is 0.
        const int size = std::min(widest, top);
        const int shift = 2 * (top - size);
        m_groups.push_back({size, shift, (std::uint64_t{1} << (2 * size)) - 1});
    }
    if (!search) return;
    // Groups of equal size share a table, since only the order of the disks within a group matters
    // to their steps.
    for (const int size : TableSizes())
        m_tables[static_cast<std::size_t>(size)] = DistanceTable(size, pegs);
    MakeLeast();
}

// Table f is made from table f - 1, so it is indexed by the group's position shifted right by 2f
// bits. A group of 3 disks has 64 distances, then 16 least bounds for f = 1 and 4 for f = 2. There
// is no table for f = size, which Least() counts as 0. The full tables must be in place before
// this runs.
void GoalSetBounds::MakeLeast() {
    m_least.assign(m_tables.size(), {});
    for (const int size : TableSizes()) {
        auto& least = m_least[static_cast<std::size_t>(size)];
        // Sized once before the loop, so that finer can keep pointing at an element while the next
        // one is filled.
        least.resize(static_cast<std::size_t>(size));
        // Each disk more left free takes the least of the four pegs it may
        // stand on, the lowest bits of the index.
        const std::vector<std::uint8_t>* finer = &m_tables[static_cast<std::size_t>(size)];
        for (int f = 1; f < size; ++f) {
            std::vector<std::uint8_t>& t = least[static_cast<std::size_t>(f)];
            t.resize(finer->size() / 4);
            for (std::size_t i = 0; i < t.size(); ++i)
                t[i] = std::min({(*finer)[4 * i], (*finer)[4 * i + 1], (*finer)[4 * i + 2],
                                 (*finer)[4 * i + 3]});
            finer = &t;
        }
    }
}

// Save() and Load() both go through the tables in this order, so it is part of the file's layout.
std::vector<int> GoalSetBounds::TableSizes() const {
    std::vector<int> sizes;
    for (const Group& g : m_groups) sizes.push_back(g.size);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

std::uint64_t GoalSetBounds::bytes() const {
    std::uint64_t total = 0;
    for (const std::vector<std::uint8_t>& t : m_tables) total += t.size();
    for (const auto& bySize : m_least) {
        for (const std::vector<std::uint8_t>& t : bySize) total += t.size();
    }
    return total;
}

std::vector<std::uint8_t> GoalSetBounds::BlockLeast() const {
    // There are 4^k positions, 256 to a block: 16 blocks for k = 6. Below 4 disks the shift gives
    // 0, and one block stands for all positions.
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (std::uint64_t{1} << (2 * m_k)) >> 8);
    std::vector<std::uint8_t> least(blocks);
    for (std::uint64_t block = 0; block < blocks; ++block)
        least[block] = static_cast<std::uint8_t>(std::min(255, Least(block << 8, 4)));
    return least;
}

std::uint64_t GoalSetBounds::PlannedBytes(int k, int widest) {
    std::uint64_t total = 0;
    // The pegs do not affect the sizes, so any valid pair serves, and nothing is searched.
    for (const int size : GoalSetBounds(k, {2, 3}, widest, false).TableSizes()) {
        // The table and its least bounds, a quarter less each.
        for (int f = 0; f < size; ++f) total += std::uint64_t{1} << (2 * (size - f));
    }
    return total;
}

std::vector<std::uint8_t> GoalSetBounds::DistanceTable(int disks, PegPair pegs) {
    // Steps go both ways, so the distance to the set is a search from it.
    const Position low = LowBits(disks);
    // The saturated value also marks a position as not yet reached.
    std::vector<std::uint8_t> table(std::size_t{1} << (2 * disks), kSaturated);
    // 16 disks at most: a position fits 32 bits.
    std::vector<std::uint32_t> layer;
    // All 2^disks positions of the set start at distance 0, so each position gets its distance to
    // the nearest of them.
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << disks); ++mask) {
        const Position x = TwoPegPosition(pegs, mask, disks);
        table[x] = 0;
        layer.push_back(static_cast<std::uint32_t>(x));
    }
    std::vector<std::uint32_t> next;
    // Whatever is left unreached after the last distance a byte holds keeps
    // the saturated value.
    for (int distance = 1; distance < kSaturated && !layer.empty(); ++distance) {
        next.clear();
        for (const std::uint32_t x : layer) {
            Position out[3];
            const int count = SingleSteps(x, low, out);
            for (int i = 0; i < count; ++i) {
                // Distances written here end at 254, so a reached position never looks unreached.
                // The first distance found is the shortest, as layers are taken in order.
                if (table[out[i]] != kSaturated) continue;
                table[out[i]] = static_cast<std::uint8_t>(distance);
                next.push_back(static_cast<std::uint32_t>(out[i]));
            }
        }
        layer.swap(next);
    }
    return table;
}

// The name leaves out k and widest. A file made with another widest is therefore found under the
// same name, turned down by its header, and searched and saved again by LoadOrSearch().
std::string GoalSetBounds::FileIn(const std::string& dir, int n, PegPair pegs) {
    return dir + "/n" + std::to_string(n) + "-goal-" + PegsField(pegs) + ".bounds";
}

void GoalSetBounds::Save(const std::string& path, int n) const {
    CheckpointHeader h;
    h.kind = kKind;
    h.version = kVersion;
    h.Add("n", static_cast<std::uint64_t>(n))
        .Add("disks", static_cast<std::uint64_t>(m_k))
        .Add("pegs", PegsField(m_pegs))
        .Add("widest", static_cast<std::uint64_t>(m_widest));
    CheckpointWriter file(path, h);
    // Only the distance tables are written; Load() derives the least bounds again.
    for (const int size : TableSizes()) {
        const std::vector<std::uint8_t>& t = m_tables[static_cast<std::size_t>(size)];
        file.Write(t.data(), t.size());
    }
    file.Commit();
}

std::optional<GoalSetBounds> GoalSetBounds::Load(const std::string& path, int n, int k,
                                                 PegPair pegs, int widest) {
    GoalSetBounds bounds(k, pegs, widest, false);
    const std::vector<int> sizes = bounds.TableSizes();
    std::uint64_t body = 0;
    // For groups of 14 and 6 disks the body must hold 4096 + 268435456 = 268439552 bytes.
    for (const int size : sizes) body += std::uint64_t{1} << (2 * size);
    // Tables that are missing, cut short or another solve's are searched
    // again: that costs time, never a wrong bound.
    try {
        std::optional<CheckpointReader> in = CheckpointReader::Open(path);
        if (!in) return std::nullopt;
        const CheckpointHeader& h = in->header();
        if (h.kind != kKind || h.version != kVersion || h.Field("n") != std::to_string(n) ||
            h.Field("disks") != std::to_string(k) || h.Field("pegs") != PegsField(pegs) ||
            h.Field("widest") != std::to_string(widest) || in->bodyBytes() != body)
            return std::nullopt;
        for (const int size : sizes) {
            std::vector<std::uint8_t>& t = bounds.m_tables[static_cast<std::size_t>(size)];
            t.resize(std::size_t{1} << (2 * size));
            in->Read(t.data(), t.size());
        }
        // A CheckpointError here still drops everything read, as bounds is returned only after the
        // try block.
        in->Finish();
    } catch (const CheckpointError&) {
        return std::nullopt;
    }
    // Without this, Least() would index empty tables for a partly free group.
    bounds.MakeLeast();
    return bounds;
}

GoalSetBounds GoalSetBounds::LoadOrSearch(const std::string& dir, int n, int k, PegPair pegs,
                                          int widest) {
    if (dir.empty()) return GoalSetBounds(k, pegs, widest);
    const std::string path = FileIn(dir, n, pegs);
    if (std::optional<GoalSetBounds> kept = Load(path, n, k, pegs, widest)) return std::move(*kept);
    GoalSetBounds bounds(k, pegs, widest);
    // Unlike a failed load, a CheckpointError from saving reaches the caller, and the tables just
    // searched are lost with it.
    bounds.Save(path, n);
    return bounds;
}

}  // namespace pz::solver
