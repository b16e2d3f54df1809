// The recent-file list: absolute paths, most recent first, never more than
// its capacity and never the same file twice. It is kept in the profile under
// "Recent File List", values "File1" .. "File<capacity>".
#pragma once

#include <QString>
#include <QStringList>

namespace pz::platform {

class Profile;

class RecentFiles {
public:
    explicit RecentFiles(int capacity = 4);

    const QStringList& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.isEmpty(); }

    // Puts `path` first (made absolute); an older entry for the same file
    // moves up, and the oldest entry drops off when the list is full.
    void Add(const QString& path);
    // Removes entry `index` (0 = most recent); out of range does nothing.
    void Remove(int index);

    // The text of a menu entry: "&1 name", with "&" in the name doubled. A
    // file in `currentDir` is shown by its name alone, others by full path.
    static QString MenuText(int index, const QString& path, const QString& currentDir);

    void Load(const Profile& profile);
    void Save(Profile& profile) const;

private:
    int m_capacity;
    QStringList m_entries;
};

}  // namespace pz::platform
