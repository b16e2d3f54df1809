// Whatever loads, saved after one more game and loaded again, gives the same
// best counts lowered by that game where it beat them; when loading stopped
// early, the bytes from the damaged game record on are set aside, whole, and
// the game lands where the log loads to its end.
//
// The input is taken as the log's content. A short legal game is derived from
// it, played through the engine's play operations with the best counts the
// input left, appended by the writer to a file holding the input, and the file
// is loaded again.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/PuzzleState.h"
#include "fuzz/FuzzCheck.h"
#include "records/FileSystem.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"
#include "records/TokenReader.h"
#include "tools/LegalGame.h"

namespace {

using namespace pz;
using namespace pz::engine;
using namespace pz::records;

// The real file system without the syncs: durability is not under test here,
// and a sync per input would slow the fuzzer a hundredfold.
class NoSyncFileSystem final : public PosixFileSystem {
public:
    int Fsync(int) override { return 0; }
};

class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pz-roundtrip.XXXXXX";
        PZ_FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        m_dir = pattern;
        log = m_dir + "/record.txt";
    }
    ~ScratchDir() {
        ::unlink(log.c_str());
        ::rmdir(m_dir.c_str());
    }
    std::string log;

private:
    std::string m_dir;
};

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return h;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    PZ_FUZZ_CHECK(fd >= 0);
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        PZ_FUZZ_CHECK(put > 0);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    PZ_FUZZ_CHECK(::close(fd) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchDir scratch;
    static NoSyncFileSystem fs;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    PuzzleState before;
    before.InitTables();
    MemorySource source(input);
    const LoadOutcome first = ReplayRecords(source, before);

    // One short game, played with the best counts the input left behind.
    tools::Random rng(Fnv1a(input));
    PuzzleState game;
    game.InitTables();
    game.m_best = before.m_best;
    game.m_nDisks = 1 + static_cast<int>(rng() % 5);
    game.ResetGame();
    tools::GamePlayer player(game);
    player.RandomMoves(rng, static_cast<int>(rng() % 12));
    if (rng() % 4 != 0) player.Solve(&rng);
    const int n = game.m_nDisks;
    const std::int32_t total = game.m_pos[0];
    const bool solved = game.IsSolved(n);

    WriteFile(scratch.log, input);
    const SaveReport report = SaveGameRecord(scratch.log, game, {}, fs);
    PZ_FUZZ_CHECK(report.result == SaveResult::Saved);
    PuzzleState after;
    after.InitTables();
    const LoadOutcome reloaded = LoadRecordsFromFile(scratch.log, after);

    // Where the input stops loading early, its bytes from the game record
    // that stopped are set aside, byte for byte, and the log is cut there.
    const std::size_t cut =
        first.stoppedEarly() ? static_cast<std::size_t>(first.failed.startOffset) : size;
    if (cut < size) {
        PZ_FUZZ_CHECK(!report.setAside.empty());
        const int fd = ::open(report.setAside.c_str(), O_RDONLY | O_CLOEXEC);
        PZ_FUZZ_CHECK(fd >= 0);
        std::string aside(size - cut + 1, '\0');
        const ssize_t got = ::read(fd, aside.data(), aside.size());
        ::close(fd);
        PZ_FUZZ_CHECK(got == static_cast<ssize_t>(size - cut));
        aside.resize(static_cast<std::size_t>(got));
        PZ_FUZZ_CHECK(aside == input.substr(cut));
        ::unlink(report.setAside.c_str());
    } else {
        PZ_FUZZ_CHECK(report.setAside.empty());
    }

    // The file is the kept input with CR LF line ends followed by the game's
    // record, with a line end between them where the input does not end in
    // white space (or ends in a bare CR).
    const std::string kept(input.substr(0, cut));
    PuzzleState expected;
    expected.InitTables();
    const std::string bytes = NormalizeLineEnds(kept) +
                              LineEndBefore(kept.empty(), kept.empty() ? '\n' : kept.back()) +
                              FormatGameRecord(n, game.m_history, total);
    MemorySource written(bytes);
    const LoadOutcome oracle = ReplayRecords(written, expected);
    PZ_FUZZ_CHECK(reloaded.reason == oracle.reason && reloaded.passed == oracle.passed);
    PZ_FUZZ_CHECK(after.m_best == expected.m_best);

    // Every game record that loaded before still does, and the game after them.
    PZ_FUZZ_CHECK(reloaded.reason == StopReason::EndOfFile);
    PZ_FUZZ_CHECK(reloaded.passed == first.passed + 1);
    Table lowered = before.m_best;
    if (solved && total < lowered[n]) lowered[n] = total;
    PZ_FUZZ_CHECK(after.m_best == lowered);
    PZ_FUZZ_CHECK(game.m_best == lowered);  // play lowered it the same way
    return 0;
}
