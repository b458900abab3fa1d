// wrapit: MIT License, see LICENSE.
// The controls of write_hold.cpp, the packet write that beside_tests link in
// place of the host's: the writes of the thread beside the copy held until
// the copy can go no further, their bytes compared before and after, and
// one chosen write failed.
#ifndef WRAPIT_TESTS_WRITE_HOLD_H
#define WRAPIT_TESTS_WRITE_HOLD_H

#include <atomic>

namespace wrapit_test {

struct WriteHold {
    std::atomic<long> copier{0};        // the copying thread's id; 0: every write is plain
    std::atomic<bool> copy_over{false}; // the copy has returned: no more holding
    std::atomic<int> fail_at{-1};       // the write of the other thread that fails (from 0), -1: none
    std::atomic<int> given{0};          // writes the other thread made, the failed one included
    std::atomic<int> held{0};           // of them, those held until the copy waited or was over
    std::atomic<int> changed{0};        // of them, those whose bytes changed while held
    std::atomic<int> failed{0};         // writes failed as fail_at asked
};

// The one for the process, read and set by the tests.
extern WriteHold write_hold;

// The id of the calling thread, as write_hold.copier takes it.
long this_thread_id();

}  // namespace wrapit_test

#endif  // WRAPIT_TESTS_WRITE_HOLD_H
