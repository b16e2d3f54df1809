// Scratch folders and whole-file reads and writes for the tests that touch the
// disk.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace pz::test {

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Names in the directory other than the ones given, sorted.
    std::vector<std::string> OtherEntries(const std::vector<std::string>& expected) const;

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
bool Exists(const std::string& path);
struct stat LStat(const std::string& path);
struct stat Stat(const std::string& path);
// Sets the times of the file at path (a link itself, not what it names)
// `seconds` back, as if it had been left that long ago.
void AgeBy(const std::string& path, time_t seconds);

}  // namespace pz::test
