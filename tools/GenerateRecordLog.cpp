// pz-records-gen MEGABYTES [SEED]: writes to standard output a record log of at
// least MEGABYTES × 2^20 bytes made of legal game records, for timing the tools
// on a large log. Without SEED it is the very log the loader's benchmark reads.
#include <cstdio>
#include <cstdlib>

#include "tools/LegalGame.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: pz-records-gen MEGABYTES [SEED] > FILE\n");
        return 2;
    }
    const long long megabytes = std::atoll(argv[1]);
    const unsigned long long seed =
        argc == 3 ? std::strtoull(argv[2], nullptr, 10) : pz::tools::kBenchLogSeed;
    if (megabytes <= 0) {
        std::fprintf(stderr, "pz-records-gen: MEGABYTES must be a positive whole number\n");
        return 2;
    }
    const pz::tools::WrittenLog log = pz::tools::WriteLegalLog(stdout, megabytes << 20, seed);
    if (!log.complete || std::fflush(stdout) != 0) {
        std::perror("pz-records-gen");
        return 1;
    }
    return 0;
}
