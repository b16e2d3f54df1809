#include "solver/SlicedSolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "io/Retry.h"
#include "solver/LayeredSearch.h"

namespace pz::solver {

namespace {

using Distances = std::vector<std::int32_t>;

// Where a slice's search is seeded: the positions on a peg pair, at the
// distances of a table, either one of the pass's origins (offset 0) or kept
// by an earlier search of the pass, whose slice disk k steps in from (offset 1).
struct Source {
    PegPair pair;
    int run;  // -1: origin table `index`; else the earlier search's kept table `index`
    int index;
};

struct SliceRun {
    int slice;  // the peg of disk k
    std::vector<Source> sources;
    std::vector<PegPair> keep;  // the pairs whose distances later searches or the answer read
};

// Pass 1 from the start (origin 0: the start alone, as a position on pegs 0
// and 1) up to the positions A: slices 0, 1, 2, 3, each entered on the two
// pegs disk k does not step between.
const std::vector<SliceRun> kPassToA = {
    {0, {{{0, 1}, -1, 0}}, {{2, 3}}},
    {1, {{{2, 3}, 0, 0}}, {{0, 3}}},
    {2, {{{0, 3}, 1, 0}}, {{0, 1}, {2, 3}}},
    {3, {{{0, 1}, 2, 0}}, {{2, 3}}},
};
// A in slices 2 and 3, from run 2's second and run 3's first kept table.

// Pass 2 from every A (origin 0: those with disk k on peg 2, origin 1: on
// peg 3) to the positions B on pegs 0 and 3.
const std::vector<SliceRun> kPassToB = {
    {2, {{{2, 3}, -1, 0}}, {{0, 1}}},
    {3, {{{2, 3}, -1, 1}, {{0, 1}, 0, 0}}, {{0, 3}, {0, 1}}},
    {2, {{{2, 3}, -1, 0}, {{0, 1}, 1, 1}}, {{0, 3}}},
    {1, {{{0, 3}, 2, 0}}, {{2, 3}}},
    {0, {{{2, 3}, 3, 0}}, {{0, 3}}},
};
// B in slices 0 and 3: run 4's and run 1's first kept table.

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr PegPair kEndPegs{0, 3};
constexpr PegPair kRightPegs{2, 3};

// FNV-1a over the 4-byte words of a checkpoint, whatever pieces it comes in
// (a piece's last bytes short of a word go in one by one).
class Checksum {
public:
    void Add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 4 <= bytes; i += 4) {
            std::uint32_t word;
            std::memcpy(&word, p + i, 4);
            Mix(word);
        }
        for (; i < bytes; ++i) Mix(p[i]);
    }
    std::uint64_t value() const { return m_h; }

private:
    void Mix(std::uint32_t word) {
        m_h ^= word;
        m_h *= 0x100000001b3ULL;
    }
    std::uint64_t m_h = 0xcbf29ce484222325ULL;
};

[[noreturn]] void ThrowFileError(const std::string& what, int error) {
    throw CheckpointError(what + ": " + std::strerror(error != 0 ? error : EIO));
}

// A checkpoint file written beside its final name, flushed to the disk, then
// renamed over it: whole or absent. Left unfinished, the partial file goes.
class CheckpointFile {
public:
    CheckpointFile(std::string path, std::string dir)
        : m_path(std::move(path)), m_temporary(m_path + ".part"), m_dir(std::move(dir)) {
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0) ThrowFileError("cannot create " + m_temporary, errno);
    }
    CheckpointFile(const CheckpointFile&) = delete;
    CheckpointFile& operator=(const CheckpointFile&) = delete;
    ~CheckpointFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_done) ::unlink(m_temporary.c_str());
    }

    void Write(const void* data, std::size_t bytes) {
        const char* p = static_cast<const char*>(data);
        while (bytes > 0) {
            // Pieces of at most 1 GiB: one write() call takes less than 2 GiB.
            const std::size_t piece = std::min<std::size_t>(bytes, std::size_t{1} << 30);
            const ssize_t wrote =
                pz::io::RetryOnInterrupt([&] { return ::write(m_fd, p, piece); });
            if (wrote <= 0) ThrowFileError("cannot write " + m_path, wrote < 0 ? errno : ENOSPC);
            p += wrote;
            bytes -= static_cast<std::size_t>(wrote);
        }
    }

    void Commit() {
        if (::fsync(m_fd) != 0) ThrowFileError("cannot write " + m_path, errno);
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) ThrowFileError("cannot write " + m_path, errno);
        if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
            ThrowFileError("cannot write " + m_path, errno);
        m_done = true;
        // The new name reaches the disk with its directory.
        const int dir = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

private:
    std::string m_path;
    std::string m_temporary;
    std::string m_dir;
    int m_fd = -1;
    bool m_done = false;
};

// A file descriptor closed when its scope ends, or sooner.
struct OpenFile {
    int fd = -1;
    ~OpenFile() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// One pass: its searches in order, the tables they keep, and the checkpoint
// files that hold them.
class Pass {
public:
    Pass(LayeredSearch& search, int k, const std::vector<SliceRun>& runs,
         std::vector<Distances> origins, const SlicedOptions& options, const std::string& name)
        : m_search(search), m_k(k), m_m(k - 1), m_runs(runs), m_origins(std::move(origins)),
          m_options(options), m_name(name), m_kept(runs.size()) {}

    void Search() {
        for (std::size_t r = 0; r < m_runs.size(); ++r) {
            const auto started = std::chrono::steady_clock::now();
            if (Load(r)) {
                ForgetLayer(r);
                Tell(r, "", true, started);
                continue;
            }
            const std::vector<LayeredSearch::Seed> seeds = Seeds(r);
            m_search.SetStop([this, r] {
                const bool stop = m_options.stop && m_options.stop();
                if (!m_options.checkpointDir.empty() &&
                    (stop || SecondsSince(m_saved) >= m_options.layerEverySeconds)) {
                    SaveLayer(r);
                }
                return stop;
            });
            const bool resumed = ResumeFromLayer(r, seeds);
            if (!resumed) m_search.Run(seeds, m_runs[r].keep);
            m_search.SetStop(m_options.stop);
            Account();
            if (m_search.stopped()) throw SearchStopped("stopped in " + m_name);
            for (std::size_t i = 0; i < m_runs[r].keep.size(); ++i)
                m_kept[r].push_back(m_search.TwoPegDistances(static_cast<int>(i)));
            Save(r);
            ForgetLayer(r);
            Tell(r, resumed ? " (resumed from the checkpoint)" : "", false, started);
        }
    }

    const Distances& Kept(int run, int index) const {
        return m_kept[static_cast<std::size_t>(run)][static_cast<std::size_t>(index)];
    }

    // Positions of the k disks with their distances, each walked back to an
    // origin; returns each path (the position first, the origin last).
    std::vector<std::vector<Position>> WalkBack(const std::vector<int>& runs,
                                                const std::vector<Position>& targets,
                                                const std::vector<std::int32_t>& distances) {
        struct Walker {
            int run;
            Position inner;
            std::int32_t distance;
            std::vector<Position> path;
            bool done = false;
        };
        std::vector<Walker> walkers;
        const Position innerBits = LowBits(m_m) * 3;
        for (std::size_t i = 0; i < targets.size(); ++i)
            walkers.push_back({runs[i], targets[i] & innerBits, distances[i], {}});
        for (int r = static_cast<int>(m_runs.size()) - 1; r >= 0; --r) {
            std::vector<Position> watch;
            for (const Walker& w : walkers) {
                if (!w.done && w.run == r) watch.push_back(w.inner);
            }
            if (watch.empty()) continue;
            const SliceRun& run = m_runs[static_cast<std::size_t>(r)];
            const auto started = std::chrono::steady_clock::now();
            m_search.SetStop(m_options.stop);
            m_search.Run(Seeds(static_cast<std::size_t>(r)), {}, watch);
            Account();
            if (m_search.stopped()) throw SearchStopped("stopped on the way back in " + m_name);
            Tell(static_cast<std::size_t>(r), " on the way back", false, started);
            const Position slice = static_cast<Position>(run.slice) << (2 * m_m);
            for (Walker& w : walkers) {
                if (w.done || w.run != r) continue;
                const Source* from = nullptr;
                auto entered = [&](Position x, std::int32_t v) {
                    from = SourceOf(run, x, v);
                    return from != nullptr;
                };
                const std::vector<Position> part = m_search.WalkBack(w.inner, w.distance, entered);
                if (part.empty()) throw std::logic_error("no way back to a slice's entry");
                for (const Position x : part) w.path.push_back(x | slice);
                w.inner = part.back();
                w.distance -= static_cast<std::int32_t>(part.size() - 1);
                if (from->run < 0) {
                    w.done = true;
                } else {
                    // Disk k steps back into the slice it came from.
                    w.run = from->run;
                    w.distance -= 1;
                }
            }
        }
        std::vector<std::vector<Position>> paths;
        for (Walker& w : walkers) {
            if (!w.done) throw std::logic_error("a path did not reach its origin");
            paths.push_back(std::move(w.path));
        }
        return paths;
    }

    std::uint64_t peak = 0;
    std::uint64_t positions = 0;

private:
    void Tell(std::size_t r, const std::string& way, bool loaded,
              std::chrono::steady_clock::time_point started) const {
        if (!m_options.progress) return;
        m_options.progress(m_name + ", search " + std::to_string(r + 1) + " of " +
                               std::to_string(m_runs.size()) + " (disk " + std::to_string(m_k) +
                               " on peg " + std::to_string(m_runs[r].slice) + ")" + way,
                           loaded, SecondsSince(started));
    }

    const Distances& Table(const Source& s) const {
        return s.run < 0 ? m_origins[static_cast<std::size_t>(s.index)] : Kept(s.run, s.index);
    }

    std::vector<LayeredSearch::Seed> Seeds(std::size_t r) const {
        std::vector<LayeredSearch::Seed> seeds;
        for (const Source& s : m_runs[r].sources) {
            const Distances& table = Table(s);
            const std::int32_t offset = s.run < 0 ? 0 : 1;
            for (std::uint64_t mask = 0; mask < table.size(); ++mask) {
                if (table[mask] >= 0)
                    seeds.push_back({TwoPegPosition(s.pair, mask, m_m), table[mask] + offset});
            }
        }
        std::stable_sort(seeds.begin(), seeds.end(),
                         [](const auto& a, const auto& b) { return a.distance < b.distance; });
        return seeds;
    }

    // The source that seeds x at distance v, origins first, or none.
    const Source* SourceOf(const SliceRun& run, Position x, std::int32_t v) const {
        const Source* found = nullptr;
        for (const Source& s : run.sources) {
            const std::uint64_t mask = TwoPegMask(s.pair, x, m_m);
            if (mask == kNotOnPair) continue;
            const std::int32_t d = Table(s)[mask];
            if (d < 0 || d + (s.run < 0 ? 0 : 1) != v) continue;
            if (found == nullptr || s.run < 0) found = &s;
        }
        return found;
    }

    void Account() {
        peak = std::max(peak, m_search.peakBytes());
        positions += m_search.reached();
    }

    std::string FileOf(std::size_t r, const char* kind = ".dist") const {
        return m_options.checkpointDir + "/n" + std::to_string(m_k + 1) + "-" + m_name + "-" +
               std::to_string(r) + kind;
    }

    std::string Header(std::size_t r) const {
        return "pz-solve slice distances 1 n=" + std::to_string(m_k + 1) + " " + m_name +
               " search=" + std::to_string(r) + " tables=" + std::to_string(m_runs[r].keep.size()) +
               "\n";
    }

    // A checkpoint that is missing, cut short or from another run is
    // searched again rather than trusted.
    bool Load(std::size_t r) {
        if (m_options.checkpointDir.empty()) return false;
        std::ifstream in(FileOf(r), std::ios::binary);
        if (!in) return false;
        std::string header;
        if (!std::getline(in, header) || header + "\n" != Header(r)) return false;
        std::vector<Distances> tables(m_runs[r].keep.size(), Distances(std::size_t{1} << m_m));
        Checksum sum;
        for (Distances& t : tables) {
            in.read(reinterpret_cast<char*>(t.data()),
                    static_cast<std::streamsize>(t.size() * sizeof(std::int32_t)));
            sum.Add(t.data(), t.size() * sizeof(std::int32_t));
        }
        std::uint64_t stored = 0;
        in.read(reinterpret_cast<char*>(&stored), sizeof stored);
        if (!in || stored != sum.value() || in.peek() != std::char_traits<char>::eof())
            return false;
        m_kept[r] = std::move(tables);
        return true;
    }

    void Save(std::size_t r) {
        if (m_options.checkpointDir.empty()) return;
        CheckpointFile file(FileOf(r), m_options.checkpointDir);
        const std::string header = Header(r);
        file.Write(header.data(), header.size());
        Checksum sum;
        for (const Distances& t : m_kept[r]) {
            file.Write(t.data(), t.size() * sizeof(std::int32_t));
            sum.Add(t.data(), t.size() * sizeof(std::int32_t));
        }
        const std::uint64_t h = sum.value();
        file.Write(&h, sizeof h);
        file.Commit();
        m_saved = std::chrono::steady_clock::now();
    }

    // The state of search r at a layer: a header line naming the run, the
    // search, its slice and sizes, and the layer; the search's state; a
    // checksum of both. Only one search runs at a time, so one such file
    // is kept, replaced at each writing and removed once its search is done.
    std::string LayerHeader(std::size_t r, LayeredSearch::LayerPoint at) const {
        const int pairs = static_cast<int>(m_runs[r].keep.size());
        return "pz-solve layer state 1 n=" + std::to_string(m_k + 1) + " " + m_name +
               " search=" + std::to_string(r) + " slice=" + std::to_string(m_runs[r].slice) +
               " disks=" + std::to_string(m_m) + " pairs=" + std::to_string(pairs) +
               " layer=" + std::to_string(at.distance) + " blocks=" + std::to_string(at.blocks) +
               " bytes=" + std::to_string(LayeredSearch::StateBytes(m_m, pairs, at.blocks)) + "\n";
    }

    void SaveLayer(std::size_t r) {
        const auto started = std::chrono::steady_clock::now();
        const LayeredSearch::LayerPoint at = m_search.Here();
        CheckpointFile file(FileOf(r, ".layer"), m_options.checkpointDir);
        const std::string header = LayerHeader(r, at);
        Checksum sum;
        sum.Add(header.data(), header.size());
        file.Write(header.data(), header.size());
        m_search.WriteState([&](const void* data, std::size_t bytes) {
            sum.Add(data, bytes);
            file.Write(data, bytes);
        });
        const std::uint64_t h = sum.value();
        file.Write(&h, sizeof h);
        file.Commit();
        m_saved = std::chrono::steady_clock::now();
        Tell(r, ": layer " + std::to_string(at.distance) + " written to the checkpoint", false,
             started);
    }

    void ForgetLayer(std::size_t r) const {
        if (!m_options.checkpointDir.empty()) ::unlink(FileOf(r, ".layer").c_str());
    }

    // Goes on with search r from its layer state, if the directory holds
    // one; a state that is damaged or not this search's is refused, never
    // used and never silently replaced.
    bool ResumeFromLayer(std::size_t r, const std::vector<LayeredSearch::Seed>& seeds) {
        if (m_options.checkpointDir.empty()) return false;
        const std::string path = FileOf(r, ".layer");
        OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0) {
            if (errno == ENOENT) return false;
            ThrowFileError("cannot read " + path, errno);
        }
        auto refused = [&path](const std::string& why) {
            return CheckpointError("the layer state " + path + " is refused: " + why +
                                   "; remove it to search that slice again from its start");
        };
        // The header line, then the file's size from what it says.
        char start[512];
        const ssize_t got =
            pz::io::RetryOnInterrupt([&] { return ::pread(file.fd, start, sizeof start, 0); });
        if (got < 0) ThrowFileError("cannot read " + path, errno);
        const auto* newline =
            static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(got)));
        if (newline == nullptr) throw refused("it has no header line");
        const std::string header(start, static_cast<std::size_t>(newline - start + 1));
        LayeredSearch::LayerPoint at{-1, 0};
        const std::size_t layerAt = header.find(" layer=");
        if (layerAt != std::string::npos) {
            long long distance = -1;
            unsigned long long blocks = 0;
            if (std::sscanf(header.c_str() + layerAt, " layer=%lld blocks=%llu", &distance,
                            &blocks) == 2 &&
                distance >= 0 && distance <= INT32_MAX &&
                blocks <= LayeredSearch::BlockCount(m_m)) {
                at = {static_cast<std::int32_t>(distance), blocks};
            }
        }
        if (at.distance < 0 || header != LayerHeader(r, at)) {
            throw refused("its header is not that of " + m_name + ", search " + std::to_string(r) +
                          " for n=" + std::to_string(m_k + 1));
        }
        const std::uint64_t bytes =
            LayeredSearch::StateBytes(m_m, static_cast<int>(m_runs[r].keep.size()), at.blocks);
        struct stat st {};
        if (::fstat(file.fd, &st) != 0) ThrowFileError("cannot read " + path, errno);
        const std::uint64_t expected = header.size() + bytes + sizeof(std::uint64_t);
        if (static_cast<std::uint64_t>(st.st_size) != expected) {
            throw refused("it holds " + std::to_string(st.st_size) + " bytes, its header says " +
                          std::to_string(expected));
        }
        if (::lseek(file.fd, static_cast<off_t>(header.size()), SEEK_SET) < 0)
            ThrowFileError("cannot read " + path, errno);
        Checksum sum;
        sum.Add(header.data(), header.size());
        std::uint64_t left = bytes;
        auto readAll = [&](void* data, std::size_t size) {
            auto* p = static_cast<char*>(data);
            while (size > 0) {
                const std::size_t piece = std::min<std::size_t>(size, std::size_t{1} << 30);
                const ssize_t n =
                    pz::io::RetryOnInterrupt([&] { return ::read(file.fd, p, piece); });
                if (n < 0) ThrowFileError("cannot read " + path, errno);
                if (n == 0) throw refused("it ends early");
                p += n;
                size -= static_cast<std::size_t>(n);
            }
        };
        const auto started = std::chrono::steady_clock::now();
        try {
            m_search.Resume(seeds, m_runs[r].keep, at, [&](void* data, std::size_t size) {
                readAll(data, size);
                sum.Add(data, size);
                left -= size;
                if (left > 0) return;
                // All read: the checksum says whether any of it may be used.
                std::uint64_t stored = 0;
                readAll(&stored, sizeof stored);
                file.Close();
                if (stored != sum.value())
                    throw refused("its checksum does not match: it is damaged");
                m_saved = std::chrono::steady_clock::now();
                Tell(r, ", layer " + std::to_string(at.distance), true, started);
            });
        } catch (const std::invalid_argument& e) {
            throw refused(e.what());
        }
        return true;
    }

    LayeredSearch& m_search;
    int m_k;
    int m_m;
    const std::vector<SliceRun>& m_runs;
    std::vector<Distances> m_origins;
    const SlicedOptions& m_options;
    std::string m_name;
    std::vector<std::vector<Distances>> m_kept;
    // When a checkpoint was last written (or read): the next layer state is due
    // layerEverySeconds later.
    std::chrono::steady_clock::time_point m_saved = std::chrono::steady_clock::now();
};

// The table over k disks on a pair from the tables of its two slices: disk k
// on the pair's lower peg (mask bit k - 1 clear), then on its higher one.
Distances Joined(const Distances& low, const Distances& high) {
    Distances out(low);
    out.insert(out.end(), high.begin(), high.end());
    return out;
}

}  // namespace

std::uint64_t SlicedSearchBytes(int n) {
    if (n <= 2) return ExactSearchBytes(n);
    // Kept tables (five in pass 1, six in pass 2, two joined tables of twice
    // the size), the search's own two, and the seeds of two sources.
    return LayeredSearch::PlannedBytes(
        n - 2, 17 * sizeof(std::int32_t) + 2 * sizeof(LayeredSearch::Seed));
}

std::uint64_t SlicedCheckpointBytes(int n) {
    if (n <= 2) return 0;
    const int m = n - 2;
    const std::uint64_t twoPeg = std::uint64_t{1} << m;
    // Eleven kept tables, a header line and a checksum per search.
    const std::uint64_t tables = 11 * twoPeg * sizeof(std::int32_t) + 9 * 128;
    // One search's layer state with two kept tables and every block listed,
    // twice: the new one is written whole before it replaces the old.
    const std::uint64_t layer =
        512 + LayeredSearch::StateBytes(m, 2, LayeredSearch::BlockCount(m)) + sizeof(std::uint64_t);
    return tables + 2 * layer;
}

std::uint64_t SlicedCheckpointBytesHeld(int n, const std::string& dir) {
    const std::string prefix = "n" + std::to_string(n) + "-";
    std::uint64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::error_code sizeError;
        const std::uintmax_t size = entry.file_size(sizeError);
        if (!sizeError && entry.path().filename().string().rfind(prefix, 0) == 0) bytes += size;
    }
    return bytes;
}

ExactSolution SolveSliced(int n, const SlicedOptions& options) {
    if (n <= 1) return SolveExact(n, options.withMoves, options.threads);
    if (n > kExactMaxDisks) throw std::invalid_argument("disk count out of range");
    const auto started = std::chrono::steady_clock::now();
    const int k = n - 1;
    const int m = k - 1;
    const std::uint64_t full = (std::uint64_t{1} << k) - 1;
    ExactSolution result;
    result.n = n;
    LayeredSearch search(m, options.threads);
    search.SetStop(options.stop);
    result.stats.threads = search.threads();

    Distances start(std::size_t{1} << m, -1);
    start[0] = 0;
    Pass toA(search, k, kPassToA, {start}, options, "pass1");
    toA.Search();
    const Distances distanceToA = Joined(toA.Kept(2, 1), toA.Kept(3, 0));

    const std::size_t half = std::size_t{1} << m;
    Pass toB(search, k, kPassToB,
             {Distances(distanceToA.begin(), distanceToA.begin() + static_cast<long>(half)),
              Distances(distanceToA.begin() + static_cast<long>(half), distanceToA.end())},
             options, "pass2");
    toB.Search();
    const Distances f = Joined(toB.Kept(4, 0), toB.Kept(1, 0));
    std::int64_t best = -1;
    std::uint64_t bestMask = 0;
    for (std::uint64_t b = 0; b <= full; ++b) {
        if (f[b] < 0 || f[full ^ b] < 0) continue;
        if (best < 0 || f[b] + f[full ^ b] < best) {
            best = f[b] + f[full ^ b];
            bestMask = b;
        }
    }
    if (best < 0) throw std::logic_error("no pair of positions reached");
    result.minimum = 3 + best;

    if (options.withMoves) {
        // The search of a position's slice: disk k on peg 0 or 3 for B, 2 or 3 for A.
        auto runOfB = [](Position x, int kk) { return PegOf(x, kk) == 0 ? 4 : 1; };
        auto runOfA = [](Position x, int kk) { return PegOf(x, kk) == 2 ? 2 : 3; };
        const Position b = TwoPegPosition(kEndPegs, bestMask, k);
        const Position mb = Mirror(b, k);
        const auto fromB =
            toB.WalkBack({runOfB(b, k), runOfB(mb, k)}, {b, mb}, {f[bestMask], f[full ^ bestMask]});
        const Position a1 = fromB[0].back();
        const Position a2 = fromB[1].back();
        auto distanceOf = [&](Position a) { return distanceToA[TwoPegMask(kRightPegs, a, k)]; };
        const auto toStart = toA.WalkBack({runOfA(a1, k), runOfA(a2, k)}, {a1, a2},
                                          {distanceOf(a1), distanceOf(a2)});
        result.moves = JoinPaths(n, toStart[0], fromB[0], fromB[1], toStart[1]);
    }
    result.stats.peakBytes = std::max(toA.peak, toB.peak);
    result.stats.positions = toA.positions + toB.positions;
    result.stats.seconds = SecondsSince(started);
    return result;
}

}  // namespace pz::solver
