#include <QApplication>

#include "app/CpzApp.h"
#include "app/Resources.h"
#include "platform/Profile.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(pz::Profile::OrganizationName());
    QApplication::setApplicationName(pz::Profile::ApplicationName());
    QApplication::setApplicationVersion(QStringLiteral(PZ_VERSION));
    QApplication::setWindowIcon(pz::shell::AppIcon());

    pz::shell::CpzApp app;
    if (!app.InitInstance(QApplication::arguments().mid(1)))
        return app.ExitCode();
    return QApplication::exec();
}
