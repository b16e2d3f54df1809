#include "solver/SearchSpace.h"

#include <algorithm>
#include <cstring>

#include "solver/Checkpoint.h"
#include "solver/SlicedSpace.h"
#include "solver/WholeSpace.h"

namespace pz::solver {

std::uint64_t SpecFingerprint(const SearchSpec& spec) {
    Checksum sum;
    for (const SeedTable& s : spec.seeds) {
        const std::int32_t head[3] = {s.pair.low, s.pair.high, s.offset};
        sum.Add(head, sizeof head);
        sum.Add(s.table.data(), s.table.size() * sizeof(std::int32_t));
    }
    for (const PegPair& p : spec.keep) {
        const std::int32_t pair[2] = {p.low, p.high};
        sum.Add(pair, sizeof pair);
    }
    return sum.value();
}

std::string SearchContext::Where() const {
    std::string where;
    for (const Level& level : levels) {
        if (!where.empty()) where += ", ";
        where += level.label;
        if (level.count > 0)
            where += " " + std::to_string(level.index) + " of " + std::to_string(level.count);
    }
    return where;
}

void SearchContext::Tell(SearchProgress p) const {
    if (!progress) return;
    p.where = Where();
    p.secondsLeft = -1;
    if (!wayBack && searchesRun > 0 && plannedSearches > doneSearches) {
        // The searches left at the mean time of those run here, less what
        // the running one has done already.
        const double mean = searchSeconds / searchesRun;
        const double running = std::chrono::duration<double>(
                                   std::chrono::steady_clock::now() - searchStarted)
                                   .count();
        p.secondsLeft =
            std::max(0.0, (plannedSearches - doneSearches) * mean - std::min(running, mean));
    }
    progress(p);
}

std::string SearchContext::FileOf(const std::string& name, const char* kind) const {
    return checkpointDir + "/n" + std::to_string(n) + "-" + name + kind;
}

void SearchContext::AllOrNone(const std::function<void()>& write) const {
    if (ranks() == 1) {
        write();
        return;
    }
    std::string failure;
    try {
        write();
    } catch (const CheckpointError& e) {
        failure = e.what();
    }
    std::uint64_t failures = failure.empty() ? 0 : 1;
    exchange->AllReduceSum({&failures, 1});
    if (!failure.empty()) throw CheckpointError(failure);
    if (failures > 0)
        throw CheckpointError("another process could not write its checkpoint (its message says why)");
}

bool SearchContext::LoadResult(const SearchSpec& spec, int disks, std::vector<Distances>& out) {
    if (checkpointDir.empty() || ranks() == 1) return LoadOwnResult(spec, disks, out);
    // The first process reads the file and passes it on: the others' disks
    // need not hold it.
    Exchange::Buffer bytes;
    std::vector<Distances> mine;
    if (rank() == 0 && LoadOwnResult(spec, disks, mine)) {
        for (const Distances& t : mine) {
            const auto* data = reinterpret_cast<const std::byte*>(t.data());
            bytes.insert(bytes.end(), data, data + t.size() * sizeof(std::int32_t));
        }
    }
    bytes = BroadcastFromFirst(*exchange, std::move(bytes));
    const std::size_t size = std::size_t{1} << disks;
    if (bytes.size() != spec.keep.size() * size * sizeof(std::int32_t) || bytes.empty())
        return false;
    std::vector<Distances> tables(spec.keep.size(), Distances(size));
    for (std::size_t i = 0; i < tables.size(); ++i)
        std::memcpy(tables[i].data(), bytes.data() + i * size * sizeof(std::int32_t),
                    size * sizeof(std::int32_t));
    out = std::move(tables);
    return true;
}

bool SearchContext::LoadOwnResult(const SearchSpec& spec, int disks,
                                  std::vector<Distances>& out) {
    if (checkpointDir.empty()) {
        const auto found = m_memory.find(spec.name);
        if (found == m_memory.end()) return false;
        out = found->second;
        return true;
    }
    // A result that is missing, cut short or from another search is searched
    // again rather than trusted: it costs time, never a wrong answer.
    try {
        std::optional<CheckpointReader> in = CheckpointReader::Open(FileOf(spec.name, ".dist"));
        if (!in) return false;
        const CheckpointHeader& h = in->header();
        const std::size_t size = std::size_t{1} << disks;
        if (h.kind != "tables" || h.version != 2 || h.Field("search") != spec.name ||
            h.Field("disks") != std::to_string(disks) ||
            h.Field("tables") != std::to_string(spec.keep.size()) ||
            h.Field("spec") != CheckpointHex(SpecFingerprint(spec)) ||
            in->bodyBytes() != spec.keep.size() * size * sizeof(std::int32_t))
            return false;
        std::vector<Distances> tables(spec.keep.size(), Distances(size));
        for (Distances& t : tables) in->Read(t.data(), t.size() * sizeof(std::int32_t));
        in->Finish();
        out = std::move(tables);
        lastSaved = std::chrono::steady_clock::now();
        return true;
    } catch (const CheckpointError&) {
        return false;
    }
}

void SearchContext::SaveResult(const SearchSpec& spec, int disks,
                               const std::vector<Distances>& result) {
    if (checkpointDir.empty()) {
        m_memory[spec.name] = result;
        return;
    }
    CheckpointHeader h;
    h.kind = "tables";
    h.version = 2;
    h.Add("n", static_cast<std::uint64_t>(n))
        .Add("search", spec.name)
        .Add("disks", static_cast<std::uint64_t>(disks))
        .Add("tables", static_cast<std::uint64_t>(result.size()))
        .Add("spec", CheckpointHex(SpecFingerprint(spec)));
    AllOrNone([&] {
        if (rank() != 0) return;
        CheckpointWriter file(FileOf(spec.name, ".dist"), h);
        for (const Distances& t : result) file.Write(t.data(), t.size() * sizeof(std::int32_t));
        file.Commit();
    });
    lastSaved = std::chrono::steady_clock::now();
}

std::vector<Distances> SearchSpace::SearchOrLoad(SearchContext& context, const SearchSpec& spec) {
    std::vector<Distances> result;
    if (context.LoadResult(spec, disks(), result)) {
        context.doneSearches += PlannedSearches(disks(), depth(), spec);
        // On the way back every search's result is read again: not news.
        if (!context.wayBack) {
            SearchProgress p;
            p.loaded = true;
            p.finished = true;
            context.Tell(p);
        }
        AfterSaved(spec);
        return result;
    }
    result = Search(spec);
    context.SaveResult(spec, disks(), result);
    AfterSaved(spec);
    return result;
}

double PlannedSearches(int k, int depth, const std::vector<PlanSeed>& seeds,
                       const std::vector<PegPair>& keep) {
    if (seeds.empty() || keep.empty()) return 0;
    if (depth <= 0 || k <= 0) return 1;
    std::vector<PegPair> pairs;
    std::vector<unsigned> slices;
    const std::size_t half = std::size_t{1} << (k - 1);
    for (const PlanSeed& s : seeds) {
        unsigned reached = s.table == nullptr ? 3U : 0U;
        for (std::size_t mask = 0; s.table != nullptr && mask < s.size && reached != 3U; ++mask) {
            if (s.table[mask] >= 0) reached |= mask < half ? 1U : 2U;
        }
        pairs.push_back(s.pair);
        slices.push_back(reached);
    }
    double planned = 0;
    for (const SlicedSpace::Run& run : SlicedSpace::Schedule(pairs, slices, keep)) {
        std::vector<PlanSeed> inner;
        for (const SlicedSpace::Source& source : run.sources) {
            const PlanSeed& own = seeds[static_cast<std::size_t>(source.index)];
            if (source.run >= 0 || own.table == nullptr) {
                inner.push_back({source.pair, nullptr, half});
            } else {
                const std::size_t at = run.slice == own.pair.high ? half : 0;
                inner.push_back({own.pair, own.table + at, half});
            }
        }
        planned += PlannedSearches(k - 1, depth - 1, inner, run.keep);
    }
    return planned;
}

double PlannedSearches(int k, int depth, const SearchSpec& spec) {
    std::vector<PlanSeed> seeds;
    for (const SeedTable& s : spec.seeds) seeds.push_back({s.pair, s.table.data(), s.table.size()});
    return PlannedSearches(k, depth, seeds, spec.keep);
}

namespace {

std::unique_ptr<SearchSpace> MakeLevel(int k, int depth, LayeredSearch& search,
                                       SearchContext& context, const std::string& label) {
    if (depth <= 0 || k <= 0) return std::make_unique<WholeSpace>(k, search, context);
    return std::make_unique<SlicedSpace>(
        k, MakeLevel(k - 1, depth - 1, search, context, "sub-" + label), context, label);
}

}  // namespace

std::unique_ptr<SearchSpace> MakeSpace(int k, int depth, LayeredSearch& search,
                                       SearchContext& context) {
    return MakeLevel(k, depth, search, context, "search");
}

}  // namespace pz::solver
