// The results of the complete searches of one solve, kept by the search's
// name so that a stopped solve resumes after its last complete search: in
// memory, or with a checkpoint directory in its files there
// ("n<n>-<name>.dist", of the format in Checkpoint.h). Over several ranks the
// first writes and reads them and passes them on; what any rank writes there
// is written on all or fails on all.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "solver/Exchange.h"
#include "solver/SearchSpec.h"

namespace pz::solver {

// A fingerprint of a search's seeds and kept pairs: a kept result (or layer
// state) is used only by the search it came from.
std::uint64_t SpecFingerprint(const SearchSpec& spec);

class ResultStore {
public:
    // exchange (null for one process) outlives this; an empty directory
    // keeps the results in memory only.
    ResultStore(int n, std::string checkpointDir, Exchange* exchange);

    bool checkpoints() const { return !m_dir.empty(); }
    int rank() const { return m_exchange != nullptr ? m_exchange->rank() : 0; }
    int ranks() const { return m_exchange != nullptr ? m_exchange->size() : 1; }
    Exchange* exchange() const { return m_exchange; }

    // The results of a complete search, by its name; none when not kept (a
    // missing, damaged or foreign file is searched again).
    bool Load(const SearchSpec& spec, int disks, std::vector<Distances>& out);
    void Save(const SearchSpec& spec, int disks, const std::vector<Distances>& result);

    // The file of the search `name` of this kind (".dist", ".layer", ...).
    std::string FileOf(const std::string& name, const char* kind) const;
    // Runs write (which may throw CheckpointError) on every rank; when it
    // fails on any, it fails on all: no rank goes on without the others.
    void AllOrNone(const std::function<void()>& write) const;
    // Puts a kept file in every rank's DIR, which may be one directory they
    // share or one on each host: the first rank writes it, then each other
    // rank whose DIR does not hold it whole (`held`) writes its own, beside
    // its name with a part suffix of its own (several ranks may share a
    // host). All or none, as AllOrNone.
    void SaveOnEvery(const std::function<bool()>& held,
                     const std::function<void(const std::string& partSuffix)>& write) const;

    // When a checkpoint was last written or read: the next layer state is
    // due a while after.
    void NoteSaved() { m_lastSaved = std::chrono::steady_clock::now(); }
    double SecondsSinceSaved() const;

private:
    bool LoadOwn(const SearchSpec& spec, int disks, std::vector<Distances>& out);

    int m_n;
    std::string m_dir;
    Exchange* m_exchange;
    std::chrono::steady_clock::time_point m_lastSaved = std::chrono::steady_clock::now();
    std::map<std::string, std::vector<Distances>> m_memory;
};

}  // namespace pz::solver
