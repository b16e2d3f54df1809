#include "tools/SolveOptions.h"

#include <vector>

#include "engine/PuzzleState.h"
#include "engine/WholeNumber.h"

namespace pz::tools {

namespace {

// The checks between options, once all of them are read.
std::optional<std::string> Conflict(const SolveOptions& o, const std::vector<std::string>& words) {
    if (o.waitGiven && !o.recordGiven) return "--wait needs --record FILE";
    if (o.checkpointEvery > 0 && o.checkpoint.empty())
        return "--checkpoint-every needs --checkpoint DIR";
    if (o.tableMax > 0) {
        if (!words.empty() || o.recordGiven || o.jumps || o.bestKnown || o.exact)
            return "--table takes no N, and none of --record, --jumps, --best-known and --exact";
    } else {
        if (words.empty()) return "missing N, the number of disks";
        if (words.size() > 1) return "too many arguments: one N only";
        if (o.n < 0) return "N must be a whole number from 0 to 32, not '" + words[0] + "'";
        if (o.bestKnown && o.exact) return "--best-known and --exact exclude each other";
        if (o.recordGiven && o.n == 0) return "a game record needs 1 to 32 disks";
        if (o.bestKnown && !o.checkpoint.empty()) return "--best-known has nothing to checkpoint";
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> ReadSolveOptions(ArgumentReader& args, SolveOptions& out) {
    SolveOptions o;
    std::vector<std::string> words;
    // A whole number option's value, into to.
    auto count = [&args](int low, int high, int& to) {
        const std::optional<std::string> v = args.Value();
        const std::optional<int> parsed =
            v ? engine::ParseWholeNumber(*v, low, high) : std::nullopt;
        if (parsed) to = *parsed;
        return parsed.has_value();
    };
    while (args.Next()) {
        const std::string& arg = args.Current();
        if (args.AtWord()) {
            words.push_back(arg);
        } else if (arg == "--jumps") {
            o.jumps = true;
        } else if (arg == "--best-known") {
            o.bestKnown = true;
        } else if (arg == "--exact") {
            o.exact = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (args.AtOption("--record")) {
            const std::optional<std::string> v = args.Value();
            if (!v) return args.UsageError("--record needs a FILE");
            if (o.recordGiven) return args.UsageError("--record given twice");
            if (v->empty()) return args.UsageError("FILE is an empty name");
            o.record = *v;
            o.recordGiven = true;
        } else if (args.AtOption("--wait")) {
            if (!count(0, 1000000, o.waitSeconds))
                return args.UsageError("--wait needs a whole number of seconds, 0 or more");
            o.waitGiven = true;
        } else if (args.AtOption("--checkpoint")) {
            const std::optional<std::string> v = args.Value();
            if (!v || v->empty()) return args.UsageError("--checkpoint needs a DIR");
            o.checkpoint = *v;
        } else if (args.AtOption("--checkpoint-every")) {
            if (!count(1, 100000, o.checkpointEvery))
                return args.UsageError(
                    "--checkpoint-every needs a whole number of minutes, 1 or more");
        } else if (args.AtOption("--peer-timeout")) {
            if (!count(1, 1000000, o.peerTimeout))
                return args.UsageError("--peer-timeout needs a whole number of seconds, 1 or more");
        } else if (args.AtOption("--slice-depth")) {
            if (!count(0, 31, o.sliceDepth))
                return args.UsageError("--slice-depth needs a whole number from 0 to 31");
        } else if (args.AtOption("--table")) {
            if (!count(1, engine::kMaxDisks, o.tableMax))
                return args.UsageError("--table needs a disk count from 1 to 32");
        } else if (args.AtOption("--threads")) {
            if (!count(1, 256, o.threads))
                return args.UsageError("--threads needs a whole number from 1 to 256");
        } else {
            return args.UsageError("unknown option '" + arg + "'");
        }
    }
    if (o.tableMax <= 0 && words.size() == 1)
        o.n = engine::ParseWholeNumber(words[0], 0, engine::kMaxDisks).value_or(-1);
    if (const std::optional<std::string> conflict = Conflict(o, words))
        return args.UsageError(*conflict);
    out = o;
    return std::nullopt;
}

}  // namespace pz::tools
