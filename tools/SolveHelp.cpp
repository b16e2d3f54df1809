/*
 * Builds the text pz-solve prints for --help and holds the one table that pairs each exit status
 * with its meaning. The text comes from two sources: a fixed usage text, and a status section
 * generated from the table on every call. The same table is handed out as a read-only view, so
 * another reader of the statuses sees the same entries in the same order as the help. Everything
 * here is constant data, so there is no state to set up and no order of calls to keep. A changed
 * option, default or status has to be carried into the wording by hand.
 */
#include "tools/SolveHelp.h"

#include <array>
#include <cstdio>

namespace pz::tools {

namespace {

// One string literal joined from adjacent pieces by the compiler, so each piece needs its own \n
// or two lines of help run together. Defaults (600, 300, 10) and some statuses (2, 9, 13) are
// typed out as digits here, while the table below takes its codes from constants: a changed
// constant does not change this text. The blank line at the end separates it from the "Exit
// status:" heading that SolveHelp appends. main prints the result with fputs, not as a format, so
// a percent sign would need no doubling.
constexpr const char* kUsageAndOptions =
    "Usage: pz-solve N [OPTIONS]\n"
    "       pz-solve --table MAX [--threads K] [--slice-depth D] [--quiet]\n"
    "                [--checkpoint DIR [--checkpoint-every M]]\n"
    "\n"
    "Finds the least number of moves that carries N disks (0 to 32) from peg 0\n"
    "to peg 3, and a solution that takes it. The exact search proves the minimum\n"
    "where the machine's memory allows it; beyond that the best known solution\n"
    "is given (the hop plan: the smaller disks cross between the end pegs as\n"
    "towers while the larger ones move on the other three pegs), and the\n"
    "output says which of the two it is.\n"
    "Every solution is replayed by the game's move rule before it is shown.\n"
    "\n"
    "Output: one line \"n=N: COUNT moves, ...\" naming the kind of result, then\n"
    "one line per move: disk, from peg, to peg, move counter after it. A move\n"
    "of several disks (with --jumps) names the largest disk of the group, which\n"
    "is that disk and every smaller disk on its peg.\n"
    "\n"
    "Options:\n"
    "  --record FILE    append the solution to the record log FILE as a game\n"
    "                   record, only when it beats the best count for N that\n"
    "                   FILE gives (the rule by which the game saves a game);\n"
    "                   the game shows the new count after a restart. FILE\n"
    "                   is loaded under its lock, as the game's saves do; a\n"
    "                   damaged tail (where loading stops early) is moved,\n"
    "                   whole, to FILE.damaged-YYYYMMDD-HHMMSS beside it, FILE\n"
    "                   is cut back to the game records that load, and the\n"
    "                   record goes there; the message names the file\n"
    "  --wait SECONDS   with --record: how long to wait while other programs\n"
    "                   save into FILE (default 600); waiting savers are\n"
    "                   served in the order they came\n"
    "  --jumps          replace single steps by two-peg group jumps wherever a\n"
    "                   jump costs exactly the steps it replaces (shorter game\n"
    "                   records, same count)\n"
    "  --best-known     skip the exact search: the hop plan only, in well\n"
    "                   under a second for every N\n"
    "  --exact          the exact search or nothing: fails when N is beyond\n"
    "                   this machine's memory\n"
    "  --quiet          the first line only: no moves, and neither the plan,\n"
    "                   the progress of the search nor the traffic of one over\n"
    "                   several processes on standard error\n"
    "  --table MAX      the exact minimum for N = 1 to MAX, with the time and\n"
    "                   the memory of each search, marking every difference\n"
    "                   from the game's table of known minima; no N, and no\n"
    "                   option but --threads, --slice-depth, --checkpoint\n"
    "                   (with --checkpoint-every) and --quiet (no progress\n"
    "                   on standard error)\n"
    "  --threads K      search with K threads (default: every core)\n"
    "  --checkpoint DIR search by slices and keep each completed slice's\n"
    "                   results in DIR (made if missing), and the running\n"
    "                   slice's state at a layer (its marks: 4^(N-1-D)/4\n"
    "                   bytes at slice depth D);\n"
    "                   SIGINT or SIGTERM stops the search after its current\n"
    "                   layer and writes that layer's state, and the same\n"
    "                   command resumes from it\n"
    "  --checkpoint-every M  with --checkpoint, also write the running slice's\n"
    "                   state M minutes after the last checkpoint (default 10),\n"
    "                   so that a lost machine loses at most about that much\n"
    "  --peer-timeout S under mpirun: how long a process waits for the others\n"
    "                   after a layer (default 300 seconds); past it the job\n"
    "                   ends (status 13) naming the process and host that did\n"
    "                   not answer, its completed results and last layer state\n"
    "                   kept; a stop by a signal waits at most 10 s more.\n"
    "                   The first process then waits, at most 10 minutes, for\n"
    "                   mpirun to end the job, which it does once its TCP\n"
    "                   keepalive finds the host lost (mpirun's --mca\n"
    "                   oob_tcp_keepalive_time 60 makes that about 90 s)\n"
    "  --slice-depth D  cut the space into slices D times over (0: the whole\n"
    "                   space; 2: slices within slices); by default the least\n"
    "                   depth whose memory fits (at least 1 with --checkpoint)\n"
    "  -h, --help       this text\n"
    "\n"
    "Memory: the exact search for N disks keeps 2 bits for each of the 4^(N-1)\n"
    "positions of the smaller disks, plus the lists of the positions at the\n"
    "current distance; held whole without --checkpoint it keeps them twice,\n"
    "as the second half of the search runs from both ends until they meet\n"
    "(N = 16 took 531 MiB, N = 17 2.1 GiB). Where that does not fit it\n"
    "searches by slices: a quarter of those positions at a time (the largest\n"
    "of the smaller disks on one peg), in nine searches and as many again for\n"
    "the way back (N = 15 on one thread: 30 to 36 s, against 31 to 32 s over\n"
    "the whole space searched without meeting). Slices are cut again inside\n"
    "slices as deep as the memory\n"
    "needs, each level a quarter of the marks and about four times the\n"
    "searches (N = 21 at depth 2: 18.4 GiB, about 51 searches of 4^18\n"
    "positions). It runs only when its plan fits in the least of the\n"
    "memory the system has available, the address-space limit (ulimit -v)\n"
    "and the control group's memory.max, and says on standard error before\n"
    "it starts how much memory and disk it expects to use and about how long\n"
    "it will take. While it runs, standard error shows the pass, the search\n"
    "and sub-search, the layer and the time left: one line rewritten in\n"
    "place on a terminal, a line a minute otherwise.\n"
    "Sizes are binary: 1 GiB is 2^30 bytes.\n"
    "\n"
    "Distributed: started by mpirun, as in\n"
    "  mpirun -np P pz-solve N        mpirun -np P pz-solve --table MAX\n"
    "the P processes (on one machine or several) share the exact search: the\n"
    "positions of the smaller disks are cut into parts by where the largest\n"
    "of them stand, each process keeps the parts dealt to it, and after each\n"
    "distance the processes exchange the steps that cross into another's part.\n"
    "The answer is the one of a single process; only the first process prints.\n"
    "Any start by a launcher uses this mode, one process included; the memory\n"
    "planned is each process's, checked against the least room any of them\n"
    "has. It combines with --threads (each process's), the slices and\n"
    "--checkpoint: each process writes its own share of a layer state in DIR,\n"
    "all of one layer, and the same mpirun command resumes.\n"
    "To stop a job cleanly, send SIGTERM to one of its processes (kill PID\n"
    "on any host): every process ends after the current layer and writes\n"
    "its share, whatever its size. SIGINT to mpirun does the same, but Open\n"
    "MPI kills the processes a second later, which cuts a large share: give\n"
    "mpirun '--mca odls_base_sigkill_timeout 600' to let them finish. The\n"
    "stop's status, 9, is said in pz-solve's words on standard error even\n"
    "where mpirun's own status hides it.\n"
    "A launcher is known by the PMIx or PMI settings it gives each process,\n"
    "as mpirun and mpiexec do; the MPI library pz-solve was built with then\n"
    "says how many processes share the search. Under another MPI's launcher,\n"
    "whose job that library cannot join, each process would find itself\n"
    "alone: pz-solve refuses to start (status 2) rather than solve P times\n"
    "over. A launcher that gives neither setting starts P separate runs, each\n"
    "solving alone and printing. Built without MPI, the program runs as one\n"
    "process and refuses a start as one of several.\n"
    "\n";

// The size is part of the contract: a fourteenth entry without a new size does not compile, but
// one entry too few does, and leaves a zero-filled last element whose null meaning SolveHelp would
// read through. A meaning carries \n where its line breaks, with no indent and no \n at its end,
// since SolveHelp adds both. One status can have several sources, and its wording has to cover
// them all: kFileNotWritten comes back from a CheckpointError, from a checkpoint directory that
// could not be made, and from --exact when just the disk is lacking.
constexpr std::array<ExitStatus, 13> kExitStatuses = {{
    {kSolved,
     "solved (with --record: the game record was written; with --table:\n"
     "every row solved, replayed and, where the game's table has a\n"
     "value, equal to it)"},
    {kNotBetter,
     "with --record: FILE already gives this count or a lower one for N,\n"
     "so nothing was written"},
    {kUsageError,
     "usage error, or a start by a launcher as one of several processes\n"
     "that this program cannot join"},
    {kNoReplay,
     "a solution found does not replay under the move rule (a fault of\n"
     "this program; nothing is written)"},
    {kFileNotWritten,
     "with --record: FILE could not be written (it is left as it was;\n"
     "the message gives the reason: a directory, read-only, no right),\n"
     "or with --exact the file system of DIR has too little room for the\n"
     "checkpoints, or a checkpoint could not be written in DIR, or DIR holds\n"
     "a layer state that is damaged or not this search's (the message names it)"},
    {kOutputNotWritten,
     "standard output could not be written (FILE, if given, was handled\n"
     "as the message on standard error says)"},
    {kNoMemory,
     "not enough memory: --exact or --table beyond the memory this process\n"
     "may take (nothing is searched), or an allocation failed"},
    {kLogStopsEarly,
     "with --record: FILE stops loading before its end and its damaged\n"
     "tail could not be set aside beside it, so nothing is written (a\n"
     "record behind the damage would never load). The message says where\n"
     "and why, as 'pz-records check FILE' does"},
    {kStopped,
     "stopped by SIGINT or SIGTERM; with --checkpoint, the same command\n"
     "resumes from the layer where it stopped"},
    {kDiffers, "with --table: a minimum differs from the game's table"},
    {kLockTimedOut,
     "with --record: other programs held FILE's lock longer than --wait\n"
     "allowed; nothing is written, and the same command may be tried again"},
    {kNoRoom,
     "with --record: no room on FILE's disk (or quota, or below the file-size\n"
     "limit) for the record; FILE is left as it was"},
    {kPeerLost,
     "under mpirun: another process did not answer within --peer-timeout\n"
     "(a host, its link or the process lost); the message names it and\n"
     "its host; the same command resumes once every host is back"},
}};

}  // namespace

// The span points into the constexpr array above, which lives as long as the program, so a caller
// may keep it without copying and must not free anything. Its length follows the array's, so a
// loop over it picks up a new entry without a change here.
std::span<const ExitStatus> SolveExitStatuses() { return kExitStatuses; }

// Assembles the whole text in memory and returns it by value, so the caller owns its copy and
// decides where it goes; nothing is printed here. main asks for it before the options are read and
// then returns kSolved, so --help needs no valid N.
std::string SolveHelp() {
    // Copies the constant text into a string that can grow; the generated status section is
    // appended to this copy and the literal stays untouched.
    std::string text = kUsageAndOptions;
    text += "Exit status:\n";
    // Entries come out in the order of the array, with no sorting here, so a new status appears in
    // the help where it is placed in the table.
    for (const ExitStatus& e : kExitStatuses) {
        // Two spaces, a number padded to two places, a space and the closing NUL take 6 of the 8
        // bytes. A three-digit status would still fit with 7, but it would push its first line one
        // column out of step with the lines below it.
        char code[8];
        // The minus sign pads on the right, so the meaning starts in column five for one digit or
        // two: 9 gives "  9  " and 13 gives "  13 ", both five characters. That width must equal
        // the indent used for continuation lines in the loop below.
        std::snprintf(code, sizeof code, "  %-2d ", e.status);
        text += code;
        // Walks the meaning one character at a time, because each line break inside it needs an
        // indent that the table leaves out. An empty meaning would give a line with the code
        // alone.
        for (const char* c = e.meaning; *c != '\0'; ++c) {
            if (*c == '\n') {
                // The five spaces match the width of the code column. The meaning of kNotBetter
                // holds one \n, so it prints as two lines: the code and "with --record: ...", then
                // five spaces and "so nothing was written". If the format of the code changes
                // width, this string has to change with it.
                text += "\n     ";  // under the meaning's first line
            } else {
                text += *c;
            }
        }
        // Ends the entry, as no meaning ends in a line break of its own; one that did would leave
        // a line of five spaces before the next status. The last entry gets it too, so the help
        // finishes with a complete line.
        text += '\n';
    }
    return text;
}

}  // namespace pz::tools
