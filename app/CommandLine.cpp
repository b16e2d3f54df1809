#include "app/CommandLine.h"

#include <optional>

#include "engine/PuzzleState.h"
#include "engine/WholeNumber.h"

namespace pz::app {

namespace {

bool Is(const QString& flag, const char* name) {
    return flag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A whole number in [low, high] written in decimal digits alone, read as the
// tools read theirs.
std::optional<int> WholeNumber(const QString& text, int low, int high) {
    return engine::ParseWholeNumber(text.toStdString(), low, high);
}

// The long options that play a loaded game, with their values. Returns the
// error text of the first malformed one, empty when all are well formed.
QString ParseLoadedGame(const QStringList& args, CommandLine& line) {
    bool solution = false;
    bool replay = false;
    bool game = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        std::optional<QString> value;
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        if (name != QLatin1String("--solution") && name != QLatin1String("--replay") &&
            name != QLatin1String("--game"))
            continue;
        if (!value) {
            if (i + 1 >= args.size()) return QStringLiteral("%1 needs a value").arg(name);
            value = args[++i];
        }
        if (name == QLatin1String("--solution")) {
            if (solution) return QStringLiteral("--solution given twice");
            const std::optional<int> n = WholeNumber(*value, 0, engine::kMaxDisks);
            if (!n)
                return QStringLiteral("--solution needs a disk count from 0 to %1, not '%2'")
                    .arg(QString::number(engine::kMaxDisks), *value);
            solution = true;
            line.solutionDisks = *n;
        } else if (name == QLatin1String("--replay")) {
            if (replay) return QStringLiteral("--replay given twice");
            if (value->isEmpty()) return QStringLiteral("--replay needs a record log");
            replay = true;
            line.replayFile = *value;
        } else {
            if (game) return QStringLiteral("--game given twice");
            const std::optional<int> k = WholeNumber(*value, 1, 999999999);
            if (!k)
                return QStringLiteral("--game needs a game record number from 1 up, not '%1'")
                    .arg(*value);
            game = true;
            line.replayGame = *k;
        }
    }
    if (solution && replay) return QStringLiteral("--solution and --replay cannot go together");
    if (game && !replay) return QStringLiteral("--game belongs to --replay");
    if (solution) line.action = CommandLine::Action::Solution;
    if (replay) line.action = CommandLine::Action::Replay;
    return {};
}

}  // namespace

CommandLine CommandLine::Parse(const QStringList& args) {
    CommandLine line;
    {
        CommandLine loaded;
        const QString error = ParseLoadedGame(args, loaded);
        if (!error.isEmpty()) {
            loaded.action = Action::UsageError;
            loaded.error = error;
        }
        // --help and --version, checked below, still win over these.
        if (loaded.action != Action::FileNew) line = loaded;
    }
    bool printTo = false;
    int printToArgsLeft = 0;  // printer, driver and port follow the file name
    for (const QString& arg : args) {
        // Asked for by their exact long names, as every program here takes them.
        if (arg == QLatin1String("--help") || arg == QLatin1String("--version")) {
            CommandLine info;
            info.action = arg == QLatin1String("--help") ? Action::Help : Action::Version;
            return info;
        }
    }
    if (line.action != Action::FileNew) return line;
    for (const QString& arg : args) {
        if (arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            const QString flag = arg.mid(1);
            if (Is(flag, "p")) {
                line.action = Action::FilePrint;
            } else if (Is(flag, "pt")) {
                line.action = Action::FilePrintTo;
                printTo = true;
            } else if (Is(flag, "Register") || Is(flag, "Regserver")) {
                line.action = Action::Register;
            } else if (Is(flag, "Unregister") || Is(flag, "Unregserver")) {
                line.action = Action::Unregister;
            } else if (Is(flag, "dde") || Is(flag, "Embedding") || Is(flag, "Automation")) {
                line.ignoredLaunchSwitch = true;
            }
            // Unknown switches are ignored.
            continue;
        }
        if (line.fileName.isEmpty()) {
            line.fileName = arg;
            if (printTo) printToArgsLeft = 3;
        } else if (printToArgsLeft > 0) {
            if (printToArgsLeft == 3) line.printerName = arg;
            --printToArgsLeft;
        }
    }
    if (line.action == Action::FileNew && !line.fileName.isEmpty()) line.action = Action::FileOpen;
    // Printing needs a file; without one the switch falls back to a plain start.
    if ((line.action == Action::FilePrint || line.action == Action::FilePrintTo) &&
        line.fileName.isEmpty())
        line.action = Action::FileNew;
    return line;
}

QString CommandLine::HelpText() {
    const QString text = QStringLiteral(
        "Usage: pz [FILE]\n"
        "       pz --solution N\n"
        "       pz --replay LOG [--game K]\n"
        "Puzzle of 4-Viv Azivo Zudov: move every disk from the left peg to the right one,\n"
        "with the mouse or the keys 1 to 4 (the pegs) and Escape. FILE becomes the document\n"
        "of the File menu; the game never reads it.\n"
        "Best games are kept in record.txt in the current directory.\n"
        "\n"
        "  --solution N        start with N disks (0 to %1) and the best solution known\n"
        "                      (group jumps where they cost what they replace) loaded\n"
        "                      as the game's history, at its first position\n"
        "  --replay LOG        the same with a game record of the record log LOG, once\n"
        "                      the game's own loader accepts it; a log that does not\n"
        "                      load gives the loader's reason and exit status 1\n"
        "  --game K            with --replay: game record K (1 = first; default: the last)\n"
        "  -p FILE             print FILE's board to the default printer and exit\n"
        "  -pt FILE PRINTER    the same on PRINTER\n"
        "  --help              print this text and exit\n"
        "  --version           print the version and exit\n"
        "\n"
        "Keys on the board:\n"
        "  Right, Left         one position forward, back (as a left click on empty\n"
        "                      board and a right click)\n"
        "  Home, End           the first, the last position of the history\n"
        "  H                   a hint in the status bar: the next step of a shortest way\n"
        "                      to the goal (exact up to 13 disks; beyond, the next step\n"
        "                      of the known solution when the board is on it)\n"
        "A stepped solution or record shows its step in the status bar; a move of your\n"
        "own leaves it and plays on as an ordinary game. Stepping never writes record.txt.\n"
        "\n"
        "Example: pz --solution 20   (then press Right, or click the empty board)\n"
        "         pz --replay record.txt --game 2\n"
        "\n"
        "See pz(6) and pz-records(6).\n");
    return text.arg(engine::kMaxDisks);
}

QString CommandLine::VersionText(const QString& version) {
    return QStringLiteral("pz %1\n").arg(version);
}

}  // namespace pz::app
