// Run under mpirun: every rank sends every rank (itself included) buffers of
// many lengths, from empty through a few KiB to well beyond, in mixes where
// some ranks send nothing or one pair alone sends much; each checks every
// byte it gets and the sums and least values of the reductions. Exits 1 on
// any rank that saw a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "solver/MpiSession.h"

using pz::solver::Exchange;

namespace {

// The byte at `i` of what `from` sends `to` in case `c`.
std::byte ByteOf(int c, int from, int to, std::size_t i) {
    return static_cast<std::byte>((c * 131 + from * 31 + to * 7 + i * 13 + (i >> 8)) & 0xFF);
}

// The length of what `from` sends `to` in case `c`.
std::size_t LengthOf(int c, int from, int to, int ranks) {
    switch (c) {
    case 0: return 0;
    case 1: return static_cast<std::size_t>(from * 7 + to + 1);
    case 2: return 4070 + static_cast<std::size_t>(from * ranks + to) * 3;
    case 3: return from == 0 && to == ranks - 1 ? 4097 : 16;  // one pair sends more
    case 4: return from == ranks - 1 ? 0 : 100'000 + static_cast<std::size_t>(to) * 1000;
    case 5: return 300'000 + static_cast<std::size_t>(from * 17 + to);
    default: return static_cast<std::size_t>((c * 1009 + from * 4093 + to * 37) % 9000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        auto session = pz::solver::JoinMpiIfLaunched(argc, argv);
        if (!session) {
            std::fprintf(stderr, "exchange check: run it under mpirun\n");
            return 2;
        }
        Exchange& exchange = session->exchange();
        const int me = exchange.rank();
        const int ranks = exchange.size();
        int faults = 0;
        for (int c = 0; c < 12; ++c) {
            std::vector<Exchange::Buffer> out(static_cast<std::size_t>(ranks));
            for (int to = 0; to < ranks; ++to) {
                auto& bytes = out[static_cast<std::size_t>(to)];
                bytes.resize(LengthOf(c, me, to, ranks));
                for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = ByteOf(c, me, to, i);
            }
            const std::vector<Exchange::Buffer> in = exchange.AllToAll(std::move(out));
            if (in.size() != static_cast<std::size_t>(ranks)) {
                std::fprintf(stderr, "rank %d, case %d: %zu buffers\n", me, c, in.size());
                ++faults;
                continue;
            }
            for (int from = 0; from < ranks; ++from) {
                const auto& bytes = in[static_cast<std::size_t>(from)];
                const std::size_t want = LengthOf(c, from, me, ranks);
                bool same = bytes.size() == want;
                for (std::size_t i = 0; same && i < bytes.size(); ++i)
                    same = bytes[i] == ByteOf(c, from, me, i);
                if (!same) {
                    std::fprintf(stderr,
                                 "rank %d, case %d: from rank %d, %zu bytes (%zu sent) "
                                 "not as sent\n",
                                 me, c, from, bytes.size(), want);
                    ++faults;
                }
            }
        }
        std::uint64_t sums[2] = {static_cast<std::uint64_t>(me) + 1, 1};
        exchange.AllReduceSum(sums);
        const auto n = static_cast<std::uint64_t>(ranks);
        if (sums[0] != n * (n + 1) / 2 || sums[1] != n) {
            std::fprintf(stderr, "rank %d: sums %llu %llu\n", me,
                         static_cast<unsigned long long>(sums[0]),
                         static_cast<unsigned long long>(sums[1]));
            ++faults;
        }
        std::uint64_t least[2] = {100 - static_cast<std::uint64_t>(me),
                                  static_cast<std::uint64_t>(me)};
        exchange.AllReduceMin(least);
        if (least[0] != 101 - n || least[1] != 0) {
            std::fprintf(stderr, "rank %d: least %llu %llu\n", me,
                         static_cast<unsigned long long>(least[0]),
                         static_cast<unsigned long long>(least[1]));
            ++faults;
        }
        if (faults == 0)
            std::printf("rank %d of %d: every buffer and reduction as sent\n", me, ranks);
        return faults == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exchange check: %s\n", e.what());
        return 1;
    }
}
