#include "solver/LockStepMeeting.h"

#include <algorithm>
#include <stdexcept>

namespace pz::solver {

namespace {

// Where the two searches first touch, and the distances there of each.
struct Middle {
    Position at;
    std::int32_t f;
    std::int32_t g;
};

// After both searches formed layer t: the first position of either's layer
// that the other has reached, one reached a layer before if there is one.
std::optional<Middle> Touches(const LayeredSearch& forward, const LayeredSearch& goal,
                              std::int32_t t) {
    const LayeredSearch::Touch fromForward = forward.Touching(goal);
    const LayeredSearch::Touch fromGoal = goal.Touching(forward);
    if (fromForward.behind || (fromForward.any && !fromGoal.behind))
        return Middle{fromForward.at, t, fromForward.behind ? t - 1 : t};
    if (fromGoal.any) return Middle{fromGoal.at, fromGoal.behind ? t - 1 : t, t};
    return std::nullopt;
}

Path Checked(Path path) {
    if (path.empty()) throw std::logic_error("no way back from the meeting");
    return path;
}

}  // namespace

std::optional<MeetingFound> MeetInLockStep(int k, LayeredSearch& forward, LayeredSearch& goal,
                                           const MeetingSpec& spec) {
    const std::uint64_t full = (std::uint64_t{1} << k) - 1;
    std::vector<std::vector<Position>> aAt(static_cast<std::size_t>(std::max(spec.last, 0)));
    for (std::uint64_t mask = 0; mask < spec.toA.size(); ++mask) {
        const std::int32_t d = spec.toA[mask];
        if (d >= 0 && d < spec.last)
            aAt[static_cast<std::size_t>(d)].push_back(TwoPegPosition(spec.right, mask, k));
    }
    forward.Begin({spec.ends});
    goal.Begin({});
    const Distances& f = forward.TwoPegDistances(0);  // F of the B, by mask
    std::optional<Middle> middle;
    for (std::int32_t t = 0; t < spec.last; ++t) {
        for (const Position a : aAt[static_cast<std::size_t>(t)]) forward.SeedNow(a);
        // F of layer t - 1 is whole: its mirrors enter the goal's search at t.
        for (std::uint64_t mask = 0; mask <= full && t > 0; ++mask) {
            if (f[full ^ mask] == t - 1) goal.SeedNow(TwoPegPosition(spec.ends, mask, k));
        }
        middle = Touches(forward, goal, t);
        if (middle || t + 1 == spec.last || (spec.stop && spec.stop(t))) break;
        forward.Step();
        goal.Step();
    }
    forward.Finish();
    goal.Finish();
    if (!middle) return std::nullopt;

    const auto atA = [&](Position x, std::int32_t v) {
        const std::uint64_t mask = TwoPegMask(spec.right, x, k);
        return mask != kNotOnPair && spec.toA[mask] == v;
    };
    const auto atB = [&](Position x, std::int32_t v) {
        const std::uint64_t mask = TwoPegMask(spec.ends, x, k);
        return mask != kNotOnPair && f[full ^ mask] >= 0 && f[full ^ mask] + 1 == v;
    };
    const Path toA1 = Checked(forward.WalkBack(middle->at, middle->f, atA));
    const Path toB = Checked(goal.WalkBack(middle->at, middle->g, atB));
    const Position b = toB.back();
    const std::int32_t fMirror = f[full ^ TwoPegMask(spec.ends, b, k)];
    MeetingFound found;
    found.sum = std::int64_t{middle->f} + middle->g - 1;
    found.fromB.assign(toB.rbegin(), toB.rend());
    found.fromB.insert(found.fromB.end(), toA1.begin() + 1, toA1.end());
    found.fromMirrorB = Checked(forward.WalkBack(Mirror(b, k), fMirror, atA));
    const auto distanceOf = [&](Position a) {
        return WalkTarget{a, spec.toA[TwoPegMask(spec.right, a, k)]};
    };
    found.a1 = distanceOf(toA1.back());
    found.a2 = distanceOf(found.fromMirrorB.back());
    return found;
}

}  // namespace pz::solver
