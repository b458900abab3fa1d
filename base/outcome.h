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

// The exit statuses, a contract with the scripts that run wrapit.
constexpr int STATUS_SENT = 0;      // published; every input read (and removed, when asked)
constexpr int STATUS_NOT_SENT = 1;  // nothing was sent: the run may be tried again
// Published, but something needs the sysop's eye: an input skipped or not
// removed, a step after publication failed. Sending again sends it twice.
constexpr int STATUS_PUBLISHED_WITH_PROBLEMS = 2;

// The run ends here with status.
constexpr Outcome end_run(int status) { return Outcome{false, status}; }

constexpr bool operator==(Outcome a, Outcome b) { return a.go_on == b.go_on && a.status == b.status; }
constexpr bool operator!=(Outcome a, Outcome b) { return !(a == b); }

}  // namespace wrapit

#endif  // WRAPIT_BASE_OUTCOME_H
