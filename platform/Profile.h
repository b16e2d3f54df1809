// The program's persistent settings: one QSettings store in the user's scope,
// named by the organisation and application below. Nothing else in the
// program keeps settings, and only the recent-file list lives here.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace pz::platform {

class Profile {
public:
    static QString OrganizationName();  // "应用程序向导生成的本地应用程序"
    static QString ApplicationName();   // "pz"

    Profile();

    // Values group/prefix1 .. group/prefixN in order; stops at the first
    // missing or empty one, so a hole ends the list as it would on reading.
    QStringList ReadNumberedList(const QString& group, const QString& prefix, int count) const;
    // Replaces the whole group by prefix1 .. prefixK for the K given values.
    void WriteNumberedList(const QString& group, const QString& prefix, const QStringList& values);
    // Forgets every value of the program (the "-Unregister" switch).
    void RemoveAll();

private:
    QSettings m_settings;
};

}  // namespace pz::platform
