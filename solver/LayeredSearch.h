// One breadth-first pass over every position of k disks under single steps,
// storing for each position only its distance modulo 3 in 2 bits (3 meaning
// not reached): the block engine, as the holders of the space see it. Its
// parts each live in a file named after their job: the marks, flags and
// step rules of the kernel (BlockKernel.h, StepMasks.h), the threads
// (SearchThreads.h), what the ranks say to each other (RankAgreement.h) and
// the layer state a run writes and resumes from (LayerState.h).
// With an Exchange of several ranks, the blocks are dealt to the ranks by the
// pegs of the largest disks (the top bits of the block index): each rank
// holds the marks and flags of its own parts only, and the steps into
// another rank's blocks are mailed to it in one all-to-all after each layer.
// Every rank then takes the same layers, and the kept distances and the way
// back are the same on every rank.
// Distances of the positions whose disks all stand on two given pegs (any of the
// six pairs) are kept in full, since those are the positions the exact
// solver combines and where one slice of its space meets the next. Distances
// mod 3 are enough to walk a shortest path back: a neighbour of a position at
// distance v lies at v - 1, v or v + 1, three different residues.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "solver/BlockKernel.h"
#include "solver/Exchange.h"
#include "solver/LayerState.h"
#include "solver/PegPair.h"
#include "solver/Position.h"
#include "solver/RankAgreement.h"

namespace pz::solver {

class SearchThreads;

class LayeredSearch {
public:
    static constexpr int kMaxDisks = 20;  // 4^20 / 4 bytes of marks is already 256 GiB
    static constexpr int kMaxPairs = BlockKernel::kMaxPairs;

    struct Seed {
        Position position;
        std::int32_t distance;
    };

    // With an exchange (that outlives this), this rank's share of the space
    // of k disks; every call below is then collective: each rank makes it
    // alike, with the same seeds, pairs and watched positions, and the
    // enough callback must answer alike on every rank (the stop callback is
    // given what the ranks agreed).
    LayeredSearch(int k, int threads = 0, Exchange* exchange = nullptr);
    ~LayeredSearch();

    // Breadth-first search where each seed starts at its distance (seeds
    // sorted by distance), keeping full distances on up to two peg pairs.
    // It ends after a complete layer by one rule (EndAfterLayer): the stop
    // callback says so (asked after every layer, the last included); or
    // nothing is left to reach; or, without toTheEnd, what it looks for is
    // found (every position on the pairs has its distance, or, when watch
    // is not empty, every watched position is reached); or the enough
    // callback says so.
    void Run(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs,
             const std::vector<Position>& watch = {}, bool toTheEnd = false);

    // Where a run waits between two layers: the distance of the layer about
    // to be expanded and the number of blocks it lists.
    struct LayerPoint {
        std::int32_t distance;
        std::uint64_t blocks;
    };
    // Pieces of a run's state, written or read in one order, each a whole
    // number of 4-byte words. Over several ranks, each writes and reads its
    // own share: the distances it found, its blocks of the layer, its marks.
    using WriteBytes = WriteStateBytes;
    using ReadBytes = ReadStateBytes;

    // Only from the stop callback, while a run waits between two layers:
    // where it is, and its state (the kept distances, the layer's blocks and
    // the marks; StateBytes of it), from which Resume goes on exactly as the
    // run would have. None of it depends on the number of threads.
    LayerPoint Here() const;
    void WriteState(const WriteBytes& write) const;
    static std::uint64_t StateBytes(int k, int pairs, std::uint64_t blocks);
    // The same for this rank's share.
    std::uint64_t StateBytes(int pairs, std::uint64_t blocks) const;
    // The blocks of 256 positions of k disks: at most this many in a layer.
    static std::uint64_t BlockCount(int k);
    // The memory a solver plans for a run over k disks: the marks, the
    // blocks' flags, the lists of two layers, and its own tables of
    // `tableBytes` for each position of k disks on two pegs; of the rank
    // holding the most parts of `ranks`.
    static std::uint64_t PlannedBytes(int k, std::uint64_t tableBytes, int ranks = 1);
    // How many of the largest disks deal the blocks of k disks to `ranks`
    // ranks: 4^c parts, part p to rank p mod ranks. None for one rank; two
    // (16 parts) for up to four, more beyond, but never so many that a part
    // holds fewer than 64 blocks (then all parts are rank 0's).
    static int CutDisks(int k, int ranks);
    // Goes on with a run of these seeds, pairs and watched positions (not to
    // the end) from the state WriteState wrote at `at`, read back by `read`
    // (which may throw to refuse it). Throws std::invalid_argument on a
    // state that cannot be this run's. Over several ranks, a state refused on
    // one rank is refused on all of them (std::invalid_argument on the others).
    void Resume(const std::vector<Seed>& seeds, const std::vector<PegPair>& pairs, LayerPoint at,
                const ReadBytes& read, const std::vector<Position>& watch = {});

    // Asked after each complete layer (its distance); true ends the run.
    void SetEnough(std::function<bool(std::int32_t)> enough) { m_enough = std::move(enough); }
    // After each complete layer: `ask` says what this process wants (bits of
    // its own choosing, such as "stop" or "write the layer"), and `stop` is
    // given the bits every rank asked for, or-ed (one process: its own),
    // and returns true to end the run unfinished, which stopped() then says.
    // The ranks' bits travel with what they share after each layer anyway.
    void SetStop(std::function<std::uint64_t()> ask, std::function<bool(std::uint64_t)> stop) {
        m_ask = std::move(ask);
        m_stop = std::move(stop);
    }
    bool stopped() const { return m_stopped; }

    // Blocks whose least bound to a goal set (by block, GoalSetBounds::
    // BlockLeast) is above budget - the layer's distance are not expanded;
    // their positions keep the distances they were reached at. An empty
    // table prunes nothing. One process only.
    void SetPrune(std::vector<std::uint8_t> least, std::int32_t budget);

    // Whether the runs from now on count the positions they expand (expanded();
    // otherwise 0): it costs about a twentieth of a search.
    void SetCountExpanded(bool count) { m_kernel.countExpanded = count; }

    // Layers listing fewer blocks (of 256 positions) than this are expanded by
    // the calling thread alone.
    void SetParallelThreshold(std::size_t blocks) { m_kernel.parallelFrom = blocks; }
    // A thread's part of a layer of at least this many blocks is expanded in
    // address order.
    void SetSortThreshold(std::size_t blocks) { m_kernel.sortFrom = blocks; }

    // Distance of position x mod 3, or 3 when the last run did not reach it
    // or another rank holds it.
    int MarkOf(Position x) const { return m_kernel.MarkOf(x); }
    // Full distance of the position with the given mask on pair i of the
    // last run, -1 if not reached; between two layers, what every rank has
    // found so far.
    std::int32_t TwoPegDistance(int pair, std::uint64_t mask) const {
        return m_kernel.TwoPeg(pair)[mask];
    }
    const std::vector<std::int32_t>& TwoPegDistances(int pair) const {
        return m_kernel.TwoPeg(pair);
    }
    std::uint64_t TwoPegCount() const { return std::uint64_t{1} << m_k; }

    // A shortest path back from x, whose distance is v, to a position where
    // stop(position, distance) holds; x first. Over several ranks, the
    // holder of each neighbour says whether it lies one layer back, and all
    // take the first that does: stop must answer alike on every rank.
    template <class Stop>
    std::vector<Position> WalkBack(Position x, std::int32_t v, Stop stop) {
        std::vector<Position> path{x};
        while (!stop(x, v)) {
            Position next[3];
            const int count = SingleSteps(x, m_low, next);
            const int want = (v + 2) % 3;
            int i = 0;
            while (i < count && MarkOf(next[i]) != want) ++i;
            if (m_ranks.shared()) i = m_ranks.Least(i);
            if (i == count) return {};  // no way back: the caller's stop never held
            x = next[i];
            --v;
            path.push_back(x);
        }
        return path;
    }

    // A run taken one layer at a time by its caller, over one process only,
    // so that two searches can go in lock step and seeds enter while it runs:
    // Begin starts clean at distance 0; SeedNow enters a position at Now(),
    // the distance of the layer about to be expanded; Step expands it into
    // the next; Finish counts what was reached.
    void Begin(const std::vector<PegPair>& pairs);
    void SeedNow(Position x) { m_kernel.Seed(x, m_stepDistance, m_stepFrontier); }
    std::int32_t Now() const { return m_stepDistance; }
    void Step();
    void Finish();
    // Of the positions in the layer about to be expanded (taken a layer at a
    // time), those that `other` (of as many disks, also so taken) has reached:
    // whether any, whether any of them it reached one layer before its own
    // Now(), and one of them (one of the latter, if any).
    struct Touch {
        bool any = false;
        bool behind = false;
        Position at = 0;
    };
    Touch Touching(const LayeredSearch& other) const;

    std::uint64_t reached() const { return m_reached; }
    // Positions expanded, the last run's (counted a block at a time), where
    // SetCountExpanded asked for it.
    std::uint64_t expanded() const { return m_expanded; }
    std::uint64_t peakBytes() const { return m_peakBytes; }
    int threads() const { return m_threads; }
    const ExchangeTraffic& traffic() const { return m_ranks.traffic(); }
    // Whether this rank holds the block (of 256 positions).
    bool Owns(std::uint64_t block) const { return m_kernel.Owns(block); }

private:
    // Why a run ends after a layer, if it does.
    enum class End { No, NothingLeft, Found, Stopped, Enough };
    LayerTally ThisLayer(std::size_t blocks, const std::vector<Position>& watch, bool toTheEnd);
    End EndAfterLayer(std::int32_t distance, const LayerTally& agreed, bool seedsLeft,
                      const std::vector<Position>& watch, bool toTheEnd);
    // Clean marks and lists, the pairs' distances unknown.
    void Start(const std::vector<PegPair>& pairs);
    // The layers from `distance` on, whose blocks `frontier` lists, the
    // seeds before `seed` being in already.
    void Search(const std::vector<Seed>& seeds, std::size_t seed, std::int32_t distance,
                LayerBlocks& frontier, const std::vector<Position>& watch, bool toTheEnd);
    // Touching over one thread's part of the layer.
    Touch TouchingIn(const std::vector<std::uint64_t>& blocks, const LayeredSearch& other) const;
    // Expands a layer listing the given number of blocks, over the ranks too.
    void ExpandLayer(LayerBlocks& frontier, LayerBlocks& next, std::int32_t nextDistance,
                     std::size_t blocks, SearchThreads& threads);

    int m_k;
    int m_threads;
    Position m_low;
    RankAgreement m_ranks;
    BlockKernel m_kernel;
    std::uint64_t m_reached = 0;
    std::uint64_t m_expanded = 0;
    std::uint64_t m_peakBytes = 0;
    std::function<bool(std::int32_t)> m_enough;
    std::function<std::uint64_t()> m_ask;
    std::function<bool(std::uint64_t)> m_stop;
    bool m_stopped = false;
    // While a run waits between two layers: the layer and its distance.
    const LayerBlocks* m_here = nullptr;
    std::int32_t m_hereDistance = 0;
    // A run taken a layer at a time: its layer, the next and its threads.
    LayerBlocks m_stepFrontier;
    LayerBlocks m_stepNext;
    std::int32_t m_stepDistance = 0;
    std::unique_ptr<SearchThreads> m_stepThreads;
};

}  // namespace pz::solver
