// The space of k disks held whole: one breadth-first search of the block
// engine (LayeredSearch) over all 4^k positions. It is the exact search's
// space for small n, and the smallest holder inside the slices for large n.
//
// With a checkpoint directory, the running search's state at a layer (its
// kept distances, the layer's blocks and the marks) is written there when the
// stop flag ends it and every so often while it runs, and a search that finds
// its state there goes on from that layer. A state that is damaged or not the
// running search's is refused, never used and never silently replaced. The
// ways back are kept there too, once found, so that a stop on the way back
// repeats none of the searches before it.
//
// Over several ranks each writes its own share of a layer state beside the
// others' ("<file>.r<rank>of<ranks>"), all of the same layer or none; they
// resume only when every share is there and of one layer, and refuse a set
// that is not. The kept results and the ways back are the first rank's to
// write and read; it passes them on to the others.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "solver/Checkpoint.h"
#include "solver/LayeredSearch.h"
#include "solver/SearchSpace.h"

namespace pz::solver {

class WholeSpace : public SearchSpace {
public:
    // search is over k disks; context outlives this.
    WholeSpace(int k, LayeredSearch& search, SearchContext& context);

    int disks() const override { return m_k; }
    std::vector<Distances> Search(const SearchSpec& spec) override;
    std::vector<Path> WalkBack(const SearchSpec& spec,
                               const std::vector<WalkTarget>& targets) override;
    int depth() const override { return 0; }
    void AfterSaved(const SearchSpec& spec) override;
    bool meets() const override;
    std::optional<MeetingFound> Meet(const MeetingSpec& spec) override;

private:
    // Runs the search of spec (watching targets, for a way back) to its end,
    // from its layer state when the checkpoint directory holds one.
    void Run(const SearchSpec& spec, const std::string& name,
             const std::vector<Position>& watch);
    // Why the layer state `in` of search `name` is not this run's (setting
    // the layer and blocks it names), or nothing when it is.
    std::string CheckLayerHeader(const CheckpointReader& in, const SearchSpec& spec,
                                 const std::string& name, const std::vector<Position>& watch,
                                 long long& layer, long long& blocks) const;
    // A layer state over several ranks is switched in two phases: every
    // rank writes its new share whole beside the switched one (".next"),
    // then, all having done so, each renames the switched one aside
    // (".prev") and the new one in, and drops the old once all have. A stop
    // at any moment leaves one layer that every rank holds whole.
    struct Generation {
        std::string path;
        CheckpointReader in;
        long long layer;
        long long blocks;
    };
    // The generation every rank resumes from: the newest layer all of them
    // hold (-1: none holds any); throws CheckpointError, naming each
    // rank's file and host, where any refuses its share or lacks one.
    int AgreeOnGeneration(const std::vector<Generation>& held, const std::string& why,
                          const std::string& path);
    bool Resume(const SearchSpec& spec, const std::string& name,
                const std::vector<LayeredSearch::Seed>& seeds,
                const std::vector<Position>& watch);
    void SaveLayer(const SearchSpec& spec, const std::string& name, std::uint64_t watchPrint);
    bool LoadWalk(const SearchSpec& spec, std::uint64_t targetPrint, std::vector<Path>& paths);
    // LoadWalk on the first rank, its answer on every rank.
    bool LoadSharedWalk(const SearchSpec& spec, std::uint64_t targetPrint,
                        std::vector<Path>& paths);
    // The layer state of this rank for search `name`.
    std::string LayerFile(const std::string& name) const;
    void SaveWalk(const SearchSpec& spec, std::uint64_t targetPrint,
                  const std::vector<Path>& paths);
    std::vector<LayeredSearch::Seed> Seeds(const SearchSpec& spec) const;
    void Account();
    // A search of the solve done, its time and the shares of the space so far told.
    void TellDone(std::chrono::steady_clock::time_point started);

    int m_k;
    LayeredSearch& m_search;
    SearchContext& m_context;
    // The search whose complete marks the engine holds, if any: its way
    // back needs no second run.
    std::string m_marksOf;
};

}  // namespace pz::solver
