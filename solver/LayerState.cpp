/*
 * Passes a kernel's state between two layers through the caller's write and read callbacks. Writer
 * and reader go through the same pieces in the same order, so a change to one belongs in the other
 * and in LayerStateBytes. No counts are stored with the pieces: the reader is told the distance
 * and the number of blocks, and takes the other sizes from the kernel.
 */
#include "solver/LayerState.h"

#include <stdexcept>
#include <vector>

namespace pz::solver {

void WriteLayerState(const BlockKernel& kernel, const LayerBlocks& layer,
                     const WriteStateBytes& write) {
    for (int i = 0; i < kernel.pairCount(); ++i)
        write(kernel.TwoPeg(i).data(), kernel.TwoPeg(i).size() * sizeof(std::int32_t));
    for (const auto& part : layer) write(part.data(), part.size() * sizeof(std::uint64_t));
    write(kernel.marks(), kernel.markBytes());
}

void ReadLayerState(BlockKernel& kernel, std::int32_t distance, std::uint64_t blocks,
                    const ReadStateBytes& read, LayerBlocks& frontier) {
    std::uint64_t found = 0;
    for (int i = 0; i < kernel.pairCount(); ++i) {
        std::vector<std::int32_t>& table = kernel.TwoPeg(i);
        read(table.data(), table.size() * sizeof(std::int32_t));
        for (const std::int32_t d : table) {
            if (d > distance) throw std::invalid_argument("a distance lies beyond the layer");
            found += d >= 0 ? 1 : 0;
        }
    }
    // The count of known distances is not part of the state; it is rebuilt from the entries that
    // are not negative.
    kernel.SetTwoPegFound(found);
    std::vector<std::uint64_t> listed(blocks);
    read(listed.data(), listed.size() * sizeof(std::uint64_t));
    read(kernel.marks(), kernel.markBytes());
    // Each thread lists the blocks it owns, whatever the count of threads
    // that wrote the state.
    for (const std::uint64_t block : listed) {
        if (!kernel.ListRead(block, distance, frontier))
            throw std::invalid_argument("the layer lists a block twice or one beyond the marks");
    }
}

// For k = 3, 2 pairs, 5 blocks and 64 bytes of marks: 2 * 8 * 4 + 5 * 8 + 64 = 168.
std::uint64_t LayerStateBytes(int k, int pairs, std::uint64_t blocks, std::uint64_t markBytes) {
    // The pairs' distances, the layer's blocks, eight words of marks a block.
    return static_cast<std::uint64_t>(pairs) * (std::uint64_t{1} << k) * sizeof(std::int32_t) +
           blocks * sizeof(std::uint64_t) + markBytes;
}

}  // namespace pz::solver
