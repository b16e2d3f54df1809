#include "records/FileRecordLog.h"

namespace pz::records {

void FileRecordLog::LoadRecords(engine::PuzzleState& s) {
    m_lastLoad = LoadRecordsFromFile(m_path, s);
}

SaveReport FileRecordLog::Save(const engine::PuzzleState& s, const SaveOptions& options) {
    return SaveGameRecord(m_path, s, options);
}

}  // namespace pz::records
