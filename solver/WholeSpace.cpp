#include "solver/WholeSpace.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "solver/Checkpoint.h"

namespace pz::solver {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t PositionsPrint(const std::vector<Position>& positions) {
    Checksum sum;
    sum.Add(positions.data(), positions.size() * sizeof(Position));
    return sum.value();
}

std::uint64_t TargetsPrint(const std::vector<WalkTarget>& targets) {
    Checksum sum;
    for (const WalkTarget& t : targets) {
        sum.Add(&t.position, sizeof t.position);
        sum.Add(&t.distance, sizeof t.distance);
    }
    return sum.value();
}

// Reads a decimal field of a header; -1 when it is missing or not a number.
long long NumberField(const CheckpointHeader& h, const char* key) {
    const std::string v = h.Field(key);
    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(v);
}

// A rank's share of a layer state written over several ranks is named for
// both: "<file>.r<rank>of<ranks>".
constexpr const char* kNext = ".next";
constexpr const char* kPrevious = ".prev";
constexpr const char* kGenerations[] = {"", kNext, kPrevious};

void RenameCheckpoint(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw CheckpointError("cannot rename " + from + " to " + to + ": " + std::strerror(errno));
}

std::string ShareSuffix(int rank, int ranks) {
    return ranks == 1 ? "" : ".r" + std::to_string(rank) + "of" + std::to_string(ranks);
}

// Layer states of `path` written by a different count of processes than
// `ranks`: resuming beside them would mix two sets. Empty when there are none.
std::string OtherShares(const std::string& path, int ranks) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const std::string base = file.filename().string();
    const std::string ours = ShareSuffix(0, ranks).empty() ? "" : "of" + std::to_string(ranks);
    std::error_code error;
    if (ranks > 1 && fs::exists(file, error)) return file.filename().string();
    for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= base.size() + 2 || name.compare(0, base.size() + 2, base + ".r") != 0)
            continue;
        const std::string suffix = name.substr(base.size());
        const std::size_t of = suffix.find("of");
        if (of == std::string::npos || suffix.find_first_not_of("0123456789", of + 2) != std::string::npos)
            continue;  // not a share: a partial file, or another file
        if (ranks == 1 || suffix.substr(of) != ours) return name;
    }
    return {};
}

}  // namespace

WholeSpace::WholeSpace(int k, LayeredSearch& search, SearchContext& context)
    : m_k(k), m_search(search), m_context(context) {}

std::vector<LayeredSearch::Seed> WholeSpace::Seeds(const SearchSpec& spec) const {
    std::vector<LayeredSearch::Seed> seeds;
    for (const SeedTable& s : spec.seeds) {
        for (std::uint64_t mask = 0; mask < s.table.size(); ++mask) {
            if (s.table[mask] >= 0)
                seeds.push_back({TwoPegPosition(s.pair, mask, m_k), s.table[mask] + s.offset});
        }
    }
    std::stable_sort(seeds.begin(), seeds.end(),
                     [](const auto& a, const auto& b) { return a.distance < b.distance; });
    return seeds;
}

void WholeSpace::Account() {
    m_context.peakBytes = std::max(m_context.peakBytes, m_search.peakBytes());
    m_context.positions += m_search.reached();
    m_context.expanded += m_search.expanded();
}

std::vector<Distances> WholeSpace::Search(const SearchSpec& spec) {
    const auto started = std::chrono::steady_clock::now();
    Run(spec, spec.name, {});
    std::vector<Distances> result;
    for (std::size_t i = 0; i < spec.keep.size(); ++i)
        result.push_back(m_search.TwoPegDistances(static_cast<int>(i)));
    m_marksOf = spec.name;
    TellDone(started);
    return result;
}

void WholeSpace::TellDone(std::chrono::steady_clock::time_point started) {
    m_context.progress.doneSearches += 1;
    SearchProgress p;
    p.finished = true;
    p.seconds = SecondsSince(started);
    p.reachedShare = SpaceShare(m_context.n, m_context.positions);
    p.expandedShare = m_context.expanded > 0 ? SpaceShare(m_context.n, m_context.expanded) : -1;
    m_context.progress.Tell(p);
}

bool WholeSpace::meets() const {
    // The meeting's layers are not written yet: a run that may stop and
    // resume, or one over several ranks, searches as before.
    return !m_context.results.checkpoints() && m_context.ranks() == 1;
}

std::optional<MeetingFound> WholeSpace::Meet(const MeetingSpec& spec) {
    if (!meets()) return std::nullopt;
    const auto started = std::chrono::steady_clock::now();
    m_context.progress.searchStarted = started;
    // The forward search takes this engine's marks, the one from the goal a
    // second engine's of as many disks.
    m_marksOf.clear();
    LayeredSearch goal(m_k, m_search.threads());
    goal.SetCountExpanded(true);
    bool stopped = false;
    MeetingSpec asked = spec;
    asked.stop = [&](std::int32_t layer) {
        SearchProgress p;
        p.layer = layer;
        m_context.progress.Tell(p);
        stopped = m_context.options.stop && m_context.options.stop();
        return stopped;
    };
    std::optional<MeetingFound> found = MeetInLockStep(m_k, m_search, goal, asked);
    if (stopped) throw SearchStopped("stopped in " + m_context.progress.Where());
    m_context.peakBytes = std::max(m_context.peakBytes, m_search.peakBytes() + goal.peakBytes());
    m_context.positions += m_search.reached() + goal.reached();
    m_context.expanded += m_search.expanded() + goal.expanded();
    TellDone(started);
    return found;
}

std::string WholeSpace::LayerFile(const std::string& name) const {
    return m_context.results.FileOf(name, ".layer") +
           ShareSuffix(m_context.rank(), m_context.ranks());
}

void WholeSpace::AfterSaved(const SearchSpec& spec) {
    if (!m_context.results.checkpoints()) return;
    for (const char* generation : kGenerations) RemoveCheckpoint(LayerFile(spec.name) + generation);
}

void WholeSpace::Run(const SearchSpec& spec, const std::string& name,
                     const std::vector<Position>& watch) {
    const std::vector<LayeredSearch::Seed> seeds = Seeds(spec);
    const auto started = std::chrono::steady_clock::now();
    m_context.progress.searchStarted = started;
    const bool checkpoints = m_context.results.checkpoints();
    const std::uint64_t watchPrint = watch.empty() ? 0 : PositionsPrint(watch);
    m_marksOf.clear();
    constexpr std::uint64_t kStop = 1, kDue = 2;
    // A stop on any rank stops them all, and all write their share of the
    // same layer: the search or-s the ranks' bits.
    m_search.SetStop(
        [&] {
            std::uint64_t asked = 0;
            if (m_context.options.stop && m_context.options.stop()) asked |= kStop;
            if (checkpoints &&
                m_context.results.SecondsSinceSaved() >= m_context.options.layerEverySeconds)
                asked |= kDue;
            return asked;
        },
        [&](std::uint64_t agreed) {
            const bool stop = (agreed & kStop) != 0;
            if (checkpoints && agreed != 0) SaveLayer(spec, name, watchPrint);
            SearchProgress p;
            p.layer = m_search.Here().distance;
            m_context.progress.Tell(p);
            return stop;
        });
    bool resumed = false;
    try {
        resumed = checkpoints && Resume(spec, name, seeds, watch);
        if (!resumed) m_search.Run(seeds, spec.keep, watch);
    } catch (...) {
        m_search.SetStop({}, {});
        throw;
    }
    m_search.SetStop({}, {});
    Account();
    if (m_search.stopped()) throw SearchStopped("stopped in " + m_context.progress.Where());
    if (!resumed) {
        m_context.progress.searchSeconds += SecondsSince(started);
        ++m_context.progress.searchesRun;
    }
}

void WholeSpace::SaveLayer(const SearchSpec& spec, const std::string& name,
                           std::uint64_t watchPrint) {
    const LayeredSearch::LayerPoint at = m_search.Here();
    CheckpointHeader h;
    h.kind = "layer";
    h.version = 2;
    h.Add("n", static_cast<std::uint64_t>(m_context.n))
        .Add("search", name)
        .Add("disks", static_cast<std::uint64_t>(m_k))
        .Add("pairs", static_cast<std::uint64_t>(spec.keep.size()))
        .Add("spec", CheckpointHex(SpecFingerprint(spec)))
        .Add("watch", CheckpointHex(watchPrint))
        .Add("layer", static_cast<std::uint64_t>(at.distance))
        .Add("blocks", at.blocks);
    if (m_context.ranks() > 1) {
        h.Add("rank", static_cast<std::uint64_t>(m_context.rank()))
            .Add("ranks", static_cast<std::uint64_t>(m_context.ranks()));
    }
    const std::string path = LayerFile(name);
    const bool shared = m_context.ranks() > 1;
    m_context.results.AllOrNone([&] {
        CheckpointWriter file(shared ? path + kNext : path, h);
        m_search.WriteState([&](const void* data, std::size_t bytes) { file.Write(data, bytes); });
        file.Commit();
    });
    if (shared) {
        m_context.results.AllOrNone([&] {
            if (std::filesystem::exists(path)) RenameCheckpoint(path, path + kPrevious);
            RenameCheckpoint(path + kNext, path);
        });
        m_context.results.AllOrNone([&] { RemoveCheckpoint(path + kPrevious); });
    }
    m_context.results.NoteSaved();
    SearchProgress p;
    p.layer = at.distance;
    p.note = "layer " + std::to_string(at.distance) + " written to the checkpoint";
    m_context.progress.Tell(p);
}

std::string WholeSpace::CheckLayerHeader(const CheckpointReader& in, const SearchSpec& spec,
                                         const std::string& name,
                                         const std::vector<Position>& watch, long long& layer,
                                         long long& blocks) const {
    const CheckpointHeader& h = in.header();
    layer = NumberField(h, "layer");
    blocks = NumberField(h, "blocks");
    const bool share = m_context.ranks() == 1
                           ? h.Field("ranks").empty()
                           : h.Field("rank") == std::to_string(m_context.rank()) &&
                                 h.Field("ranks") == std::to_string(m_context.ranks());
    const bool ours =
        h.kind == "layer" && h.version == 2 && h.Field("n") == std::to_string(m_context.n) &&
        h.Field("search") == name && h.Field("disks") == std::to_string(m_k) &&
        h.Field("pairs") == std::to_string(spec.keep.size()) &&
        h.Field("spec") == CheckpointHex(SpecFingerprint(spec)) &&
        h.Field("watch") == CheckpointHex(watch.empty() ? 0 : PositionsPrint(watch)) && share &&
        layer >= 0 && layer <= INT32_MAX && blocks >= 0 &&
        static_cast<std::uint64_t>(blocks) <= LayeredSearch::BlockCount(m_k);
    if (!ours) {
        return "its header is not that of " + name + " for n=" + std::to_string(m_context.n) +
               (m_context.ranks() > 1 ? " on process " + std::to_string(m_context.rank()) + " of " +
                                            std::to_string(m_context.ranks())
                                      : "");
    }
    const std::uint64_t bytes =
        m_search.StateBytes(static_cast<int>(spec.keep.size()), static_cast<std::uint64_t>(blocks));
    if (in.bodyBytes() != bytes) {
        return "it holds " + std::to_string(in.bodyBytes()) + " bytes, its header says " +
               std::to_string(bytes);
    }
    return {};
}

int WholeSpace::AgreeOnGeneration(const std::vector<Generation>& held, const std::string& why,
                                  const std::string& path) {
    Exchange& exchange = *m_context.results.exchange();
    const std::string told = EveryFailure(exchange, why);
    if (!told.empty())
        throw CheckpointError(told + "; remove it to run that search again from its start");
    // Every rank's layers, on every rank.
    Exchange::Buffer mine;
    for (const Generation& g : held) {
        const auto layer = static_cast<std::uint64_t>(g.layer);
        const auto* bytes = reinterpret_cast<const std::byte*>(&layer);
        mine.insert(mine.end(), bytes, bytes + sizeof layer);
    }
    const std::vector<Exchange::Buffer> all = exchange.AllToAll(
        std::vector<Exchange::Buffer>(static_cast<std::size_t>(exchange.size()), mine));
    std::vector<std::vector<std::uint64_t>> layers(all.size());
    int holders = 0;
    for (std::size_t r = 0; r < all.size(); ++r) {
        layers[r].resize(all[r].size() / sizeof(std::uint64_t));
        std::memcpy(layers[r].data(), all[r].data(), all[r].size());
        holders += layers[r].empty() ? 0 : 1;
    }
    if (holders == 0) return -1;
    if (holders < exchange.size()) {
        const std::string lacking =
            EveryFailure(exchange, held.empty() ? "holds no share, " + path : "");
        throw CheckpointError("a layer state is refused: only " + std::to_string(holders) +
                              " of the " + std::to_string(exchange.size()) +
                              " processes hold their share of it (" + lacking +
                              "); remove the others' shares to run that search again from "
                              "its start");
    }
    // The newest layer every rank holds whole.
    long long chosen = -1;
    std::uint64_t least = UINT64_MAX, most = 0;
    for (const std::uint64_t layer : layers[0]) {
        bool everywhere = true;
        for (const auto& other : layers)
            everywhere = everywhere && std::find(other.begin(), other.end(), layer) != other.end();
        if (everywhere) chosen = std::max(chosen, static_cast<long long>(layer));
    }
    for (const auto& rank : layers) {
        least = std::min(least, *std::max_element(rank.begin(), rank.end()));
        most = std::max(most, *std::max_element(rank.begin(), rank.end()));
    }
    if (chosen < 0) {
        throw CheckpointError("a layer state is refused: the processes' shares are of different "
                              "layers, " + std::to_string(least) + " to " + std::to_string(most) +
                              "; remove them to run that search again from its start");
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i].layer == chosen) return static_cast<int>(i);
    return -1;
}

bool WholeSpace::Resume(const SearchSpec& spec, const std::string& name,
                        const std::vector<LayeredSearch::Seed>& seeds,
                        const std::vector<Position>& watch) {
    const std::string path = LayerFile(name);
    const bool shared = m_context.ranks() > 1;
    std::string file = path;
    auto refused = [&file](const std::string& why) {
        return CheckpointError("the layer state " + file + " is refused: " + why +
                               "; remove it to run that search again from its start");
    };
    // Each rank opens its share's generations; all learn what the others
    // found before any reads on, so that all resume from one layer or none does.
    std::string why;
    std::vector<Generation> held;
    try {
        const std::string other =
            OtherShares(m_context.results.FileOf(name, ".layer"), m_context.ranks());
        if (!other.empty()) {
            why = "beside it lies " + other + ", written by a different count of processes; "
                  "run with that count, or remove the layer states of " + name;
        }
        for (const char* generation : kGenerations) {
            if (!why.empty() || (!shared && *generation != '\0')) break;
            file = path + generation;
            std::optional<CheckpointReader> in = CheckpointReader::Open(file);
            if (!in) continue;
            long long layer = -1, blocks = -1;
            why = CheckLayerHeader(*in, spec, name, watch, layer, blocks);
            if (why.empty()) held.push_back({file, std::move(*in), layer, blocks});
        }
    } catch (const CheckpointError& e) {
        why = e.what();
    }
    int chosen = 0;
    if (shared) {
        if (!why.empty()) why = "the layer state " + file + " is refused: " + why;
        chosen = AgreeOnGeneration(held, why, path);
        if (chosen < 0) return false;
    } else {
        if (!why.empty()) throw refused(why);
        if (held.empty()) return false;
    }
    Generation& g = held[static_cast<std::size_t>(chosen)];
    file = g.path;
    std::optional<CheckpointReader> in(std::move(g.in));
    const long long layer = g.layer;
    const long long blocks = g.blocks;
    const LayeredSearch::LayerPoint at{static_cast<std::int32_t>(layer),
                                       static_cast<std::uint64_t>(blocks)};
    std::uint64_t left = in->bodyBytes();
    try {
        m_search.Resume(
            seeds, spec.keep, at,
            [&](void* data, std::size_t size) {
                if (size == 0) return;
                in->Read(data, size);
                left -= size;
                if (left > 0) return;
                // All read: the checksum says whether any of it may be used.
                in->Finish();
                m_context.results.NoteSaved();
                SearchProgress p;
                p.layer = at.distance;
                p.loaded = true;
                p.note = "resumed at layer " + std::to_string(at.distance);
                m_context.progress.Tell(p);
            },
            watch);
    } catch (const std::invalid_argument& e) {
        throw refused(e.what());
    } catch (const CheckpointError& e) {
        throw refused(e.what());
    }
    return true;
}

bool WholeSpace::LoadWalk(const SearchSpec& spec, std::uint64_t targetPrint,
                          std::vector<Path>& paths) {
    try {
        std::optional<CheckpointReader> in =
            CheckpointReader::Open(m_context.results.FileOf(spec.name, ".walk"));
        if (!in) return false;
        const CheckpointHeader& h = in->header();
        const long long count = NumberField(h, "paths");
        if (h.kind != "walk" || h.version != 1 || h.Field("search") != spec.name ||
            h.Field("spec") != CheckpointHex(SpecFingerprint(spec)) ||
            h.Field("targets") != CheckpointHex(targetPrint) || count < 0 || count > 64)
            return false;
        std::vector<Path> read(static_cast<std::size_t>(count));
        for (Path& path : read) {
            std::uint64_t length = 0;
            in->Read(&length, sizeof length);
            if (length > in->bodyBytes() / sizeof(Position)) return false;
            path.resize(length);
            in->Read(path.data(), length * sizeof(Position));
        }
        in->Finish();
        paths = std::move(read);
        return true;
    } catch (const CheckpointError&) {
        return false;  // found again, at the cost of one search
    }
}

void WholeSpace::SaveWalk(const SearchSpec& spec, std::uint64_t targetPrint,
                          const std::vector<Path>& paths) {
    CheckpointHeader h;
    h.kind = "walk";
    h.version = 1;
    h.Add("n", static_cast<std::uint64_t>(m_context.n))
        .Add("search", spec.name)
        .Add("spec", CheckpointHex(SpecFingerprint(spec)))
        .Add("targets", CheckpointHex(targetPrint))
        .Add("paths", static_cast<std::uint64_t>(paths.size()));
    std::vector<Path> there;
    m_context.results.SaveOnEvery(
        [&] { return LoadWalk(spec, targetPrint, there); },
        [&](const std::string& part) {
            CheckpointWriter file(m_context.results.FileOf(spec.name, ".walk"), h, part);
            for (const Path& path : paths) {
                const std::uint64_t length = path.size();
                file.Write(&length, sizeof length);
                file.Write(path.data(), path.size() * sizeof(Position));
            }
            file.Commit();
        });
    m_context.results.NoteSaved();
}

bool WholeSpace::LoadSharedWalk(const SearchSpec& spec, std::uint64_t targetPrint,
                                std::vector<Path>& paths) {
    if (m_context.ranks() == 1) return LoadWalk(spec, targetPrint, paths);
    // Whichever process's DIR holds the ways back passes them on: a count of
    // paths, then each path's length and positions.
    Exchange::Buffer bytes;
    std::vector<Path> mine;
    auto put = [&bytes](const void* data, std::size_t size) {
        const auto* b = static_cast<const std::byte*>(data);
        bytes.insert(bytes.end(), b, b + size);
    };
    if (LoadWalk(spec, targetPrint, mine)) {
        const std::uint64_t count = mine.size();
        put(&count, sizeof count);
        for (const Path& path : mine) {
            const std::uint64_t length = path.size();
            put(&length, sizeof length);
            put(path.data(), path.size() * sizeof(Position));
        }
    }
    bytes = BroadcastFromFirstHolder(*m_context.results.exchange(), std::move(bytes));
    if (bytes.empty()) return false;
    std::size_t at = 0;
    auto take = [&bytes, &at](void* data, std::size_t size) {
        std::memcpy(data, bytes.data() + at, size);
        at += size;
    };
    std::uint64_t count = 0;
    take(&count, sizeof count);
    std::vector<Path> read(count);
    for (Path& path : read) {
        std::uint64_t length = 0;
        take(&length, sizeof length);
        path.resize(length);
        take(path.data(), length * sizeof(Position));
    }
    paths = std::move(read);
    return true;
}

std::vector<Path> WholeSpace::WalkBack(const SearchSpec& spec,
                                       const std::vector<WalkTarget>& targets) {
    const bool checkpoints = m_context.results.checkpoints();
    const std::uint64_t targetPrint = TargetsPrint(targets);
    std::vector<Path> paths;
    if (checkpoints && LoadSharedWalk(spec, targetPrint, paths)) return paths;
    if (m_marksOf != spec.name) {
        std::vector<Position> watch;
        for (const WalkTarget& t : targets) watch.push_back(t.position);
        const auto started = std::chrono::steady_clock::now();
        const std::string name = spec.name + "-back";
        Run(spec, name, watch);
        if (checkpoints) RemoveCheckpoint(LayerFile(name));
        // Reached only as far as these targets: no other way back may use it.
        m_marksOf.clear();
        SearchProgress p;
        p.finished = true;
        p.seconds = SecondsSince(started);
        m_context.progress.Tell(p);
    }
    auto atSeed = [&spec, this](Position x, std::int32_t v) {
        for (const SeedTable& s : spec.seeds) {
            const std::uint64_t mask = TwoPegMask(s.pair, x, m_k);
            if (mask != kNotOnPair && s.table[mask] >= 0 && s.table[mask] + s.offset == v)
                return true;
        }
        return false;
    };
    for (const WalkTarget& t : targets) {
        Path path = m_search.WalkBack(t.position, t.distance, atSeed);
        if (path.empty()) throw std::logic_error("no way back to a seed");
        paths.push_back(std::move(path));
    }
    if (checkpoints) SaveWalk(spec, targetPrint, paths);
    return paths;
}

}  // namespace pz::solver
