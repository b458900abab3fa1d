// wrapit: MIT License, see LICENSE.
// What a stage of the run answers: go on with the next stage, or end the run
// with an exit status. Stages never end the process themselves, so that each
// can be tested through its own interface.
#ifndef WRAPIT_BASE_OUTCOME_H
#define WRAPIT_BASE_OUTCOME_H

namespace wrapit {

struct Outcome {
    bool go_on;  // the next stage runs
    int status;  // the exit status when the run ends here; 0 while going on
};

constexpr Outcome GO_ON{true, 0};

// The run ends here with status (0 or 1).
constexpr Outcome end_run(int status) { return Outcome{false, status}; }

constexpr bool operator==(Outcome a, Outcome b) { return a.go_on == b.go_on && a.status == b.status; }
constexpr bool operator!=(Outcome a, Outcome b) { return !(a == b); }

}  // namespace wrapit

#endif  // WRAPIT_BASE_OUTCOME_H
