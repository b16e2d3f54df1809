// What the command line asks the program to do. Switches begin with "-"
// (a leading "/" starts a path on this system) and are matched without regard
// to case; the first other argument is the document's file.
#pragma once

#include <QString>
#include <QStringList>

namespace pz::app {

struct CommandLine {
    enum class Action {
        FileNew,      // no file named: a new untitled document
        FileOpen,     // open `fileName` as the document
        FilePrint,    // "-p file": open hidden, print to the default printer, end
        FilePrintTo,  // "-pt file printer [driver port]": the same on `printerName`
        Register,     // "-Register" / "-Regserver": nothing to register; end
        Unregister,   // "-Unregister" / "-Unregserver": forget the profile; end
        Help,         // "--help": print HelpText() and end, no window
        Version,      // "--version": print VersionText() and end, no window
        Solution,     // "--solution N": the best known solution of N disks to step through
        Replay,       // "--replay FILE [--game K]": game record K of a record log to step through
        UsageError,   // a malformed --solution, --replay or --game: `error` says why; no window
    };

    Action action = Action::FileNew;
    QString fileName;
    QString printerName;
    // "-dde", "-Embedding", "-Automation": accepted and otherwise ignored,
    // since no other program talks to this one; the start goes on as usual.
    bool ignoredLaunchSwitch = false;
    int solutionDisks = 0;  // Solution: 0..32
    QString replayFile;     // Replay: the record log
    int replayGame = 0;     // Replay: 1 for the first game record, 0 for the last
    QString error;          // UsageError: what is wrong, for standard error

    // Exit status of a start that ends on a usage error.
    static constexpr int kUsageStatus = 2;

    // `args` excludes the program name. "--help" and "--version" win over
    // everything else on the line, the first of them if both are given; then
    // a usage error; then --solution or --replay, which take the place of a
    // file (a file named beside them is not opened). Their values follow as
    // the next argument or after "=".
    static CommandLine Parse(const QStringList& args);

    // What "--help" and "--version" print, each ending in a line end.
    static QString HelpText();
    static QString VersionText(const QString& version);
};

}  // namespace pz::app
