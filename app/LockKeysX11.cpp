#include "app/LockKeysX11.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#endif

namespace pz::shell {

#if QT_CONFIG(xcb)

namespace {

bool IndicatorOn(Display* display, const char* name)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return false;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on != False;
}

}  // namespace

void* X11DisplayOrNull()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

bool ReadX11LockIndicators(void* display, bool* caps, bool* num, bool* scroll)
{
    if (!display)
        return false;
    auto* dpy = static_cast<Display*>(display);
    *caps = IndicatorOn(dpy, "Caps Lock");
    *num = IndicatorOn(dpy, "Num Lock");
    *scroll = IndicatorOn(dpy, "Scroll Lock");
    return true;
}

#else

void* X11DisplayOrNull()
{
    return nullptr;
}

bool ReadX11LockIndicators(void*, bool*, bool*, bool*)
{
    return false;
}

#endif

}  // namespace pz::shell
