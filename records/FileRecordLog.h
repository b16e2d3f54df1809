// The record log as the game uses it: "record.txt" in the current directory,
// loaded once at the start of play and appended to when a game beats the best.
#pragma once

#include <string>

#include "engine/Play.h"
#include "records/RecordFormat.h"
#include "records/RecordLoader.h"
#include "records/RecordWriter.h"

namespace pz::records {

// A record log whose saves say how they went, so that a failure can be told
// and the record kept for another try.
class ReportingRecordLog : public engine::RecordLog {
public:
    virtual SaveReport Save(const engine::PuzzleState& s, const SaveOptions& options) = 0;
    void SaveRecord(const engine::PuzzleState& s) override { Save(s, {}); }
    // The file the log is kept in.
    virtual const std::string& path() const = 0;
    // How the last LoadRecords went.
    virtual LoadOutcome LastLoad() const { return {}; }
};

class FileRecordLog final : public ReportingRecordLog {
public:
    explicit FileRecordLog(std::string path = kRecordFileName) : m_path(std::move(path)) {}
    // Neither interrupts play; the outcome is kept for LastLoad and the
    // report returned for the caller to tell.
    void LoadRecords(engine::PuzzleState& s) override;
    SaveReport Save(const engine::PuzzleState& s, const SaveOptions& options) override;
    const std::string& path() const override { return m_path; }
    LoadOutcome LastLoad() const override { return m_lastLoad; }

private:
    std::string m_path;
    LoadOutcome m_lastLoad;
};

}  // namespace pz::records
