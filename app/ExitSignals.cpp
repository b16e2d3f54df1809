#include "app/ExitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace pz::app {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};

void OnSignal(int signal) {
    const int saved = errno;
    g_received.store(signal);
    const char byte = static_cast<char>(signal);
    // Nothing to do when the pipe is full: the loop is woken already.
    [[maybe_unused]] const ssize_t put = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

ExitSignals::ExitSignals(std::function<void()> onSignal) : m_onSignal(std::move(onSignal)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {}
        if (m_onSignal) m_onSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// The handlers stay: a second signal while main() finishes the saves must not
// cut a save short, and that end is bounded.
ExitSignals::~ExitSignals() = default;

int ExitSignals::Received() { return g_received.load(); }

}  // namespace pz::app
