// The state of a run of the block engine waiting between two layers, as
// pieces written and read in one order, each a whole number of 4-byte words:
// the kept distances of each pair, the blocks the layer lists, the marks.
// Over several ranks each has its own share: the distances every rank found,
// its own blocks of the layer, its own marks. None of it depends on the
// number of threads. The file around it is the holder's (WholeSpace).
#pragma once

#include <cstdint>
#include <functional>

#include "solver/BlockKernel.h"

namespace pz::solver {

using WriteStateBytes = std::function<void(const void*, std::size_t)>;
using ReadStateBytes = std::function<void(void*, std::size_t)>;

// Writes the kernel's state with `layer`, the layer about to be expanded.
void WriteLayerState(const BlockKernel& kernel, const LayerBlocks& layer,
                     const WriteStateBytes& write);

// Reads a state written at a layer of this distance listing `blocks`
// blocks into the kernel (started with the run's pairs) and lists the
// layer's blocks in frontier, each under the thread that owns it now.
// Throws std::invalid_argument on a state that cannot be this run's.
void ReadLayerState(BlockKernel& kernel, std::int32_t distance, std::uint64_t blocks,
                    const ReadStateBytes& read, LayerBlocks& frontier);

// The bytes of a state of `pairs` kept tables of k disks, a layer of
// `blocks` blocks and `markBytes` of marks.
std::uint64_t LayerStateBytes(int k, int pairs, std::uint64_t blocks, std::uint64_t markBytes);

}  // namespace pz::solver
