// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, a closed terminal) end the
// game as File > Exit does: the handler only wakes the event loop, which then
// leaves every loop it runs (a message box's too), so main() finishes the
// record log's saves before the process ends. Leaving the loops is not enough
// during start-up: the first message's loop runs before the program's own,
// which would begin afresh once the message closed; so the start-up asks
// Received() and ends before the window is shown.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace pz::app {

class ExitSignals final : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; `onSignal` runs on this object's thread.
    explicit ExitSignals(std::function<void()> onSignal);
    ~ExitSignals() override;

    // The signal that arrived, 0 for none yet.
    static int Received();

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace pz::app
