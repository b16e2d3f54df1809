#include "app/CpzDoc.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace pz::app {

void CpzDoc::OnNewDocument() {
    m_pathName.clear();
    m_openedForeignFile = false;
}

bool CpzDoc::OnOpenDocument(const QString& path, QString* error) {
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QFileInfo(path).isDir() ? QStringLiteral("Is a directory") : file.errorString();
        return false;
    }
    file.close();
    m_pathName = QFileInfo(path).absoluteFilePath();
    m_openedForeignFile = true;
    return true;
}

bool CpzDoc::OnSaveDocument(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString();
        return false;
    }
    file.close();
    m_pathName = QFileInfo(path).absoluteFilePath();
    m_openedForeignFile = false;
    return true;
}

QString CpzDoc::Title() const {
    return m_pathName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_pathName).fileName();
}

bool IsSameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace pz::app
