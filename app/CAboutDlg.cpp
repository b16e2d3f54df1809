#include "app/CAboutDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include "app/Resources.h"

namespace pz::app {

QString CAboutDlg::Caption() { return QStringLiteral("关于 pz"); }

QString CAboutDlg::VersionLine() { return QStringLiteral("pz 1.0 版"); }

QString CAboutDlg::SecondLine() {
    return QStringLiteral("用鼠标或数字键 1～4 把所有圆盘移到最右边的柱子上");
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("aboutDlg"));
    setWindowTitle(Caption());
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setFixedSize(32, 32);

    auto* version = new QLabel(VersionLine(), this);
    version->setObjectName(QStringLiteral("version"));
    version->setTextFormat(Qt::PlainText);
    auto* second = new QLabel(SecondLine(), this);
    second->setObjectName(QStringLiteral("second"));
    second->setTextFormat(Qt::PlainText);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Icon at the left, the two lines beside it, the button at the top right.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 12, 12, 14);
    layout->setHorizontalSpacing(14);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(version, 0, 1);
    layout->addWidget(second, 1, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    layout->setColumnStretch(1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();
}

void CAboutDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt guesses the size of a frame it has not seen yet; centre on the real ones.
    if (QWidget* owner = parentWidget()) {
        const QRect over = owner->window()->frameGeometry();
        const QRect mine = frameGeometry();
        // move() places the frame's top left corner.
        move(over.center() - QPoint(mine.width() / 2, mine.height() / 2));
    }
}

}  // namespace pz::app
