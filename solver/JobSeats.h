// Which part of the space each process of a job holds. The parts are dealt
// by the exchange's rank, and a layer state's shares are named for it
// ("<file>.r<rank>of<ranks>", WholeSpace.cpp); but a launcher numbers its
// processes by where it starts them, so a resume started from another host,
// or with the hosts in another order, would give each host's share to a
// process on a different host. Each process says which share its checkpoint
// directory holds, and takes that part.
#pragma once

#include <string>
#include <vector>

#include "solver/Exchange.h"

namespace pz::solver {

// The share of `ranks` that DIR holds: r when its layer-state shares for
// `ranks` processes are all r's, -1 when there are none or several (a
// directory the processes share holds them all).
int ShareHeldIn(const std::string& dir, int ranks);

// The part each rank takes (by rank), the same on every rank: a rank's own
// claim (from ShareHeldIn) where no other rank makes it, the others their
// own rank where free, else the least part left. Collective.
std::vector<int> AgreeOnParts(Exchange& exchange, int claim);

}  // namespace pz::solver
