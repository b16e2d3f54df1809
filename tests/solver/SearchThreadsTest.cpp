// The block engine's threads: each job runs once on every thread, the caller
// being thread 0, and a wait inside a job holds every thread until all have
// come that far (the mail of a layer is read only once all of it is written).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "solver/SearchThreads.h"

namespace pz::solver {
namespace {

TEST(SearchThreads, EachJobRunsOnceOnEveryThreadAndWaitsForTheOthers) {
    for (const int count : {1, 2, 5}) {
        SCOPED_TRACE(count);
        SearchThreads threads(count);
        const auto caller = std::this_thread::get_id();
        // The same helpers serve job after job.
        for (int job = 0; job < 3; ++job) {
            std::vector<int> runs(static_cast<std::size_t>(count), 0);
            std::vector<int> arrivedBeforeMe(static_cast<std::size_t>(count), -1);
            std::atomic<int> arrived{0};
            std::atomic<bool> zeroOnCaller{false};
            threads.RunOnEach([&](int t) {
                const auto me = static_cast<std::size_t>(t);
                ++runs[me];
                if (t == 0) zeroOnCaller = std::this_thread::get_id() == caller;
                arrived.fetch_add(1);
                threads.WaitForAll();
                arrivedBeforeMe[me] = arrived.load();
            });
            EXPECT_TRUE(zeroOnCaller.load());
            for (int t = 0; t < count; ++t) {
                const auto i = static_cast<std::size_t>(t);
                EXPECT_EQ(runs[i], 1) << "thread " << t;
                EXPECT_EQ(arrivedBeforeMe[i], count) << "thread " << t << " went on too early";
            }
        }
    }
}

}  // namespace
}  // namespace pz::solver
