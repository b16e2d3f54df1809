// Ranks of a distributed search as threads of the test, for the tests that
// run the engine or the exchange over several ranks.
#pragma once

#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "solver/Exchange.h"

namespace pz::solver {

// Runs body(exchange) on each of `ranks` threads and rethrows here the
// exception of the lowest rank that threw: a failed check on one rank is its
// own failure, and the others then end with "a rank left the group".
inline void OnRanks(int ranks, const std::function<void(Exchange&)>& body) {
    InProcessGroup group(ranks);
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(ranks));
    {
        std::vector<std::jthread> threads;
        for (int r = 0; r < ranks; ++r) {
            threads.emplace_back([&, r] {
                try {
                    body(group.member(r));
                } catch (...) {
                    failures[static_cast<std::size_t>(r)] = std::current_exception();
                }
                // A rank whose check failed returns early; the others must not wait for it.
                group.Leave();
            });
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace pz::solver
