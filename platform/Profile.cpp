#include "platform/Profile.h"

namespace pz::platform {

QString Profile::OrganizationName() { return QStringLiteral("应用程序向导生成的本地应用程序"); }

QString Profile::ApplicationName() { return QStringLiteral("pz"); }

Profile::Profile()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, OrganizationName(),
                 ApplicationName()) {}

QStringList Profile::ReadNumberedList(const QString& group, const QString& prefix,
                                      int count) const {
    QStringList values;
    for (int i = 1; i <= count; ++i) {
        const QString value =
            m_settings.value(group + QLatin1Char('/') + prefix + QString::number(i)).toString();
        if (value.isEmpty()) break;
        values.append(value);
    }
    return values;
}

void Profile::WriteNumberedList(const QString& group, const QString& prefix,
                                const QStringList& values) {
    m_settings.remove(group);
    m_settings.beginGroup(group);
    for (qsizetype i = 0; i < values.size(); ++i)
        m_settings.setValue(prefix + QString::number(i + 1), values[i]);
    m_settings.endGroup();
    m_settings.sync();
}

void Profile::RemoveAll() {
    m_settings.clear();
    m_settings.sync();
}

}  // namespace pz::platform
