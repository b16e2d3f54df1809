#include <QApplication>
#include <QMainWindow>

#include "view/CpzView.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Puzzle of 4-Viv Azivo Zudov"));
    frame.setCentralWidget(new CpzView(&frame));
    frame.setGeometry(0, 0, 1024, 768);
    frame.show();
    return app.exec();
}
