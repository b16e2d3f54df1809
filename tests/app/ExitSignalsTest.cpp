// SIGTERM, SIGINT and SIGHUP reach the program inside whatever event loop runs
// at that moment, a modal box's included, and are remembered for the start-up.
#include <gtest/gtest.h>

#include <signal.h>

#include <QEventLoop>
#include <QTimer>

#include "app/ExitSignals.h"

namespace pz::app {
namespace {

TEST(ExitSignals, EachSignalIsServedByTheLoopRunningThenAndRemembered) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QEventLoop box;  // stands for a modal box's own loop
        int served = 0;
        const ExitSignals handlers([&] {
            ++served;
            box.exit(0);
        });
        QTimer::singleShot(20, [signal] { ::raise(signal); });
        QTimer::singleShot(5000, &box, [&box] { box.exit(1); });
        EXPECT_EQ(box.exec(), 0) << "the signal did not end the loop";
        EXPECT_EQ(served, 1);
        EXPECT_EQ(ExitSignals::Received(), signal);
    }
    // The handlers stay by design; this test process wants its default end back.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
}

}  // namespace
}  // namespace pz::app
