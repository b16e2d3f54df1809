// The document: a name and a file, no content. The game lives in the view,
// so nothing here ever reads a file's bytes or marks itself modified, and no
// document command can ask the player whether to save.
#pragma once

#include <QString>

namespace pz::app {

class CpzDoc {
public:
    // A new untitled document without a file.
    void OnNewDocument();
    // Opens `path` for reading to prove it can be opened, reads nothing and
    // takes its name. On failure the document is unchanged and `error` says why.
    bool OnOpenDocument(const QString& path, QString* error);
    // Creates or truncates `path` to zero bytes (the stored form of an empty
    // document) and takes its name. On failure nothing changes.
    bool OnSaveDocument(const QString& path, QString* error);

    // The document's file, or empty when it has none (after start-up or New).
    const QString& PathName() const { return m_pathName; }
    // "Untitled" without a file, else the file's name.
    QString Title() const;
    // True when this document's file came from Open rather than Save As: its
    // content is someone else's, which Save must not replace by nothing.
    bool FileCameFromOpen() const { return m_openedForeignFile; }

private:
    QString m_pathName;
    bool m_openedForeignFile = false;
};

}  // namespace pz::app
