// The exact minimum and a solution, as SolveExact finds them, in a quarter
// of its memory: the space of the k = n - 1 smaller disks is cut into four
// slices by the peg of the largest of them, disk k.
//
// On a shortest path between two positions disk k moves one way only and
// never more than it must: of a walk of it along the line, the last crossing
// of each peg gap is enough, and the smaller disks do not care where it
// stands. So a pass can go slice by slice in the order disk k crosses them.
// Inside a slice disk k stands still and the slice is the space of k - 1
// disks; it is entered where disk k steps in from the slice before, which
// needs every smaller disk on the two other pegs: at most 2^(k-1) positions,
// whose full distances the previous slice's search keeps. Each slice is one
// breadth-first search over 4^(k-1) positions, seeded at those distances.
//
// Pass 1 (from the start to the positions A on pegs 2 and 3) crosses slices
// 0, 1, 2, 3. Pass 2 (from every A to the positions B on pegs 0 and 3) starts
// in slices 2 and 3 and runs down to 0; slices 2 and 3 reach each other, so
// slice 2 is searched first from its own A alone, then slice 3 from its A and
// that, then slice 2 again from its A and what slice 3 sends back (a path
// that went 2 -> 3 -> 2 is never the shorter one, so the second search of
// slice 2 is exact), then slices 1 and 0. Nine searches of a quarter each.
//
// The way back re-runs a slice's search (from its kept entry distances) only
// as far as the positions being walked back, latest slice first, and follows
// each path through its slice's entry into the slice before.
//
// Checkpoints: with a directory, the entry distances each search keeps are
// written there when it completes (a few bytes per position on two pegs,
// 2^(k-1) of them), so that a stopped run resumes after its last complete
// search. The running search's whole state at a layer (its marks, 2 bits a
// position of its slice, and the layer's blocks) is written there too when
// the stop flag ends the run and every so often while it runs, so that a
// stopped run, or one whose machine was lost, resumes from that layer.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "solver/ExactSolver.h"

namespace pz::solver {

struct SlicedOptions {
    bool withMoves = true;
    int threads = 0;            // 0: every core
    std::string checkpointDir;  // empty: no checkpoints
    // Asked after each layer; true ends the run (SearchStopped), after the
    // running search's layer state is written to the checkpoint directory.
    std::function<bool()> stop;
    // With a checkpoint directory, how often the running search's layer
    // state is written besides: this long after the last checkpoint (0:
    // after every layer).
    double layerEverySeconds = 30 * 60;
    // Told of each search of a slice when it ends: what it was, whether it
    // came from a checkpoint, and the seconds it took.
    std::function<void(const std::string& what, bool loaded, double seconds)> progress;
};

// Thrown when the stop flag ended the run; with a checkpoint directory, the
// same call resumes it.
class SearchStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown when a checkpoint directory cannot be written, or holds a layer
// state that is damaged or not the running search's.
class CheckpointError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 0 <= n <= kExactMaxDisks.
ExactSolution SolveSliced(int n, const SlicedOptions& options);

// Memory at the peak and disk taken by checkpoints, as planned before it runs.
std::uint64_t SlicedSearchBytes(int n);
std::uint64_t SlicedCheckpointBytes(int n);
// What the checkpoints of n disks already take in dir (a resumed run
// replaces them, so they count as room).
std::uint64_t SlicedCheckpointBytesHeld(int n, const std::string& dir);

}  // namespace pz::solver
