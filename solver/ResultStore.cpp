/*
 * Keeps the distance tables of complete searches, in a map when there is no directory and
 * otherwise in checkpoint files whose header ties them to their search. LoadOwn looks only at what
 * this rank has; Load adds a broadcast, so that all ranks go on with the same tables or all search
 * again. Save writes through SaveOnEvery, which runs two rounds of AllOrNone. Over several ranks
 * these are collective steps, so every rank has to call Load and Save in the same order.
 */
#include "solver/ResultStore.h"

#include <cstring>
#include <optional>

#include "solver/Checkpoint.h"

namespace pz::solver {

std::uint64_t SpecFingerprint(const SearchSpec& spec) {
    // Pairs, offsets, table contents and kept pairs all go in, in the order they are listed. The
    // name and the disk count do not, which is why LoadOwn compares them separately.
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

ResultStore::ResultStore(int n, std::string checkpointDir, Exchange* exchange)
    : m_n(n), m_dir(std::move(checkpointDir)), m_exchange(exchange) {}

double ResultStore::SecondsSinceSaved() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_lastSaved).count();
}

std::string ResultStore::FileOf(const std::string& name, const char* kind) const {
    return m_dir + "/n" + std::to_string(m_n) + "-" + name + kind;
}

void ResultStore::AllOrNone(const std::function<void()>& write) const {
    // One process may have no exchange at all, so write runs directly and its exception passes
    // straight to the caller.
    if (ranks() == 1) {
        write();
        return;
    }
    std::string failure;
    try {
        write();
    } catch (const CheckpointError& e) {
        // The reason is kept instead of thrown on, because this rank must still take part in the
        // exchange below; the others would otherwise wait for it.
        failure = e.what();
    }
    // Only the first process speaks: it says every process's reason.
    const std::string told = EveryFailure(*m_exchange, failure);
    // A rank whose own write succeeded throws here too when another rank's failed.
    if (!told.empty()) throw CheckpointError(told);
}

void ResultStore::SaveOnEvery(const std::function<bool()>& held,
                              const std::function<void(const std::string&)>& write) const {
    // The first rank's write is settled before any other rank looks. In a shared directory the
    // others then find the file through held and write nothing.
    AllOrNone([&] {
        if (rank() == 0) write(kCheckpointPartSuffix);
    });
    if (ranks() == 1) return;
    AllOrNone([&] {
        if (rank() != 0 && !held())
            write(std::string(kCheckpointPartSuffix) + "." + std::to_string(rank()));
    });
}

bool ResultStore::Load(const SearchSpec& spec, int disks, std::vector<Distances>& out) {
    if (m_dir.empty() || ranks() == 1) return LoadOwn(spec, disks, out);
    // Whichever rank's DIR holds the result passes it on: rank 0 may have
    // moved to another host since it was written.
    Exchange::Buffer bytes;
    std::vector<Distances> mine;
    // A rank without the result sends an empty buffer but still joins the broadcast.
    if (LoadOwn(spec, disks, mine)) {
        for (const Distances& t : mine) {
            const auto* data = reinterpret_cast<const std::byte*>(t.data());
            bytes.insert(bytes.end(), data, data + t.size() * sizeof(std::int32_t));
        }
    }
    bytes = BroadcastFromFirstHolder(*m_exchange, std::move(bytes));
    // Each table has one entry per mask of the disks: 2 kept pairs over 10 disks make 2 * 1024 * 4
    // = 8192 bytes. The test for empty matters when no pairs are kept, as the expected size is
    // then 0 as well.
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

bool ResultStore::LoadOwn(const SearchSpec& spec, int disks, std::vector<Distances>& out) {
    if (m_dir.empty()) {
        // In memory the name alone finds the result; the fingerprint and the disk count are
        // compared only for files.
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
        // Filled aside and moved to out only after Finish, so a failure partway leaves the
        // caller's tables as they were.
        std::vector<Distances> tables(spec.keep.size(), Distances(size));
        for (Distances& t : tables) in->Read(t.data(), t.size() * sizeof(std::int32_t));
        in->Finish();
        out = std::move(tables);
        // Reading a result restarts the wait for the next layer state, just as writing one does.
        NoteSaved();
        return true;
    } catch (const CheckpointError&) {
        return false;
    }
}

void ResultStore::Save(const SearchSpec& spec, int disks, const std::vector<Distances>& result) {
    if (m_dir.empty()) {
        m_memory[spec.name] = result;
        return;
    }
    CheckpointHeader h;
    h.kind = "tables";
    h.version = 2;
    h.Add("n", static_cast<std::uint64_t>(m_n))
        .Add("search", spec.name)
        .Add("disks", static_cast<std::uint64_t>(disks))
        .Add("tables", static_cast<std::uint64_t>(result.size()))
        .Add("spec", CheckpointHex(SpecFingerprint(spec)));
    // Only takes what the check reads and is then dropped. The check is a full LoadOwn, so a copy
    // that is cut short counts as not held and is written again.
    std::vector<Distances> there;
    SaveOnEvery([&] { return LoadOwn(spec, disks, there); },
                [&](const std::string& part) {
                    CheckpointWriter file(FileOf(spec.name, ".dist"), h, part);
                    for (const Distances& t : result)
                        file.Write(t.data(), t.size() * sizeof(std::int32_t));
                    file.Commit();
                });
    NoteSaved();
}

}  // namespace pz::solver
