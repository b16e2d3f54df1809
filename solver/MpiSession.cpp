#include "solver/MpiSession.h"

#include <cstdlib>
#include <string>

namespace pz::solver {

namespace {

// A whole number from the environment; -1 when absent or not one.
long long EnvNumber(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return -1;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        return used == std::string(text).size() && value >= 0 ? value : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

LaunchSigns ReadLaunchSigns() {
    LaunchSigns signs;
    for (const char* name : {"PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        signs.launched = signs.launched || std::getenv(name) != nullptr;
    signs.severalProcesses =
        EnvNumber("PMIX_RANK") > 0 || EnvNumber("PMI_RANK") > 0 || EnvNumber("PMI_SIZE") > 1;
    return signs;
}

}  // namespace pz::solver
