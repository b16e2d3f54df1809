// The game a start with --solution or --replay puts on the board in place of
// the one-disk game, and the words the status bar names it by.
#pragma once

#include <QString>
#include <optional>

#include "app/CommandLine.h"
#include "engine/Play.h"

namespace pz::app {

struct OpeningGame {
    engine::LoadedGame game;
    QString name;  // "最佳解法" or "记录 K", before the step in the status bar
};

// The best known solution of n disks (0..32).
OpeningGame SolutionOpening(int n);

// Game record `game` (1 = first, 0 = the last) of the record log at path, as
// the game's own loader replays it. Empty, with the reason in `error`, when
// the log cannot be read, holds no such game record, or stops loading (the
// loader's rule) at or before it; with game 0, a log that stops loading
// anywhere.
std::optional<OpeningGame> ReplayOpening(const QString& path, int game, QString* error);

// What line asks for: SolutionOpening or ReplayOpening; none for any other action.
std::optional<OpeningGame> OpeningFor(const CommandLine& line, QString* error);

}  // namespace pz::app
