#include "Children.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

namespace pz::test {

ChildReport RunInChild(const std::function<void(std::string& failures)>& body,
                       unsigned alarmSeconds) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(alarmSeconds);
        std::string failures;
        try {
            body(failures);
        } catch (const std::exception& e) {
            failures += std::string("exception: ") + e.what() + "\n";
        }
        std::size_t done = 0;
        while (done < failures.size()) {
            const ssize_t put = ::write(fds[1], failures.data() + done, failures.size() - done);
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildReport report;
    char buf[4096];
    for (;;) {
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        report.failures.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    report.exited = WIFEXITED(status);
    report.exitCode = report.exited ? WEXITSTATUS(status) : -1;
    report.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return report;
}

}  // namespace pz::test
