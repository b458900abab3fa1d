// wrapit: MIT License, see LICENSE.
// How long a run waits on another before it tells the sysop so: the
// installation's lock, the serial record's lock and a node's busy flag
// alike, so that one stopped holder shows the same way wherever it stands.
#ifndef WRAPIT_BASE_WAITING_H
#define WRAPIT_BASE_WAITING_H

namespace wrapit {

// How long a run waits for a lock or a flag before it says that it is
// waiting (and goes on waiting): a run holds one for a second or two at
// most, so a longer wait means a holder that is stopped or stalled.
constexpr unsigned LOCK_PATIENCE_MS = 2000;

}  // namespace wrapit

#endif  // WRAPIT_BASE_WAITING_H
