#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/QtPlatform.h"

namespace pz::platform {
namespace {

TEST(QtPlatform, X11WhereOfferedUnlessTheUserChose) {
    using Environment = std::map<std::string, QByteArray>;
    const struct {
        const char* what;
        Environment environment;
        QByteArray choice;
    } cases[] = {
        {"Wayland desktop with Xwayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
         "xcb;wayland"},
        {"a Wayland session announced, no socket named",
         {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
         "xcb;wayland"},
        {"X11 alone", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, "xcb"},
        {"Wayland alone: Qt's choice, Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, ""},
        {"the user's Wayland stands",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         ""},
        {"the user's offscreen stands", {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}}, ""},
        {"an empty QT_QPA_PLATFORM is no choice",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}},
         "xcb;wayland"},
        {"an empty DISPLAY is no X display", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, ""},
        {"no display at all", {}, ""},
    };
    for (const auto& c : cases) {
        const auto variable = [&c](const char* name) {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? QByteArray() : it->second;
        };
        EXPECT_EQ(ChooseQtPlatform(variable), c.choice) << c.what;
    }
}

}  // namespace
}  // namespace pz::platform
