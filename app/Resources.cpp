#include "app/Resources.h"

#include <QImage>

// Outside any namespace, as the resource's initialiser requires.
static void InitResources() { Q_INIT_RESOURCE(pz); }

namespace pz::app {

namespace {

void EnsureResources() {
    static const bool done = (InitResources(), true);
    (void)done;
}

}  // namespace

QIcon AppIcon() {
    EnsureResources();
    QIcon icon;
    // The large sizes serve docks and task switchers on X, which take the
    // window's own icon rather than the theme's.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pz/icons/pz-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap ToolbarImage(int index) {
    EnsureResources();
    static const QImage strip(QStringLiteral(":/pz/toolbar.png"));
    if (index < 0 || index >= kToolbarImageCount || strip.isNull()) return {};
    return QPixmap::fromImage(strip.copy(index * 16, 0, 16, 15));
}

}  // namespace pz::app
