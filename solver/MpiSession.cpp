#include "solver/MpiSession.h"

#include <string>

namespace pz::solver {

namespace {

// A whole number from the environment; -1 when absent or not one.
long long EnvNumber(const std::function<const char*(const char*)>& getenv, const char* name) {
    const char* text = getenv(name);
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

LaunchSigns ReadLaunchSigns(const std::function<const char*(const char*)>& getenv) {
    LaunchSigns signs;
    for (const char* name : {"PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        signs.launched = signs.launched || getenv(name) != nullptr;
    signs.severalProcesses = EnvNumber(getenv, "PMIX_RANK") > 0 ||
                             EnvNumber(getenv, "PMI_RANK") > 0 || EnvNumber(getenv, "PMI_SIZE") > 1;
    return signs;
}

}  // namespace pz::solver
