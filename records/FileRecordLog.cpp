#include "records/FileRecordLog.h"

namespace pz::records {

void FileRecordLog::LoadRecords(engine::PuzzleState& s) {
    m_lastLoad = LoadRecordsFromFile(m_path, s);
}

SaveReport FileRecordLog::Save(const engine::PuzzleState& s, const SaveOptions& options) {
    // A game is priced with the best counts of its own start; another
    // program may have lowered one since, and its record must not then go
    // where it would stop every later load.
    SaveOptions checked = options;
    checked.checkReplays = true;
    return SaveGameRecord(m_path, s, checked);
}

}  // namespace pz::records
