// wrapit: MIT License, see LICENSE.
// A program for the console-event tests on Windows: it arms files for
// removal as a run arms its temporary packet, busy flag and flow file, says
// "armed" and waits to be ended by the test's Ctrl+C.
//
//   console_child HELD WRITTEN CLOSED DROPPED
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 5) return 64;
    wrapit::end_on_signals(1);
    wrapit::signals_defer();
    // Held open, as a temporary packet and a busy flag are.
    int held = wrapit::file_create_held(argv[1]);
    wrapit::signal_removal_add(argv[1]);
    // Open for writing, as a flow file the run made.
    bool made = false;
    int written = wrapit::file_open_write(argv[2], &made);
    wrapit::signal_removal_add(argv[2]);
    // Closed again before the event comes.
    int closed = wrapit::file_create(argv[3]);
    wrapit::file_close(closed);
    wrapit::signal_removal_add(argv[3]);
    // Armed and dropped: it stays.
    int dropped = wrapit::file_create(argv[4]);
    wrapit::signal_removal_drop(wrapit::signal_removal_add(argv[4]));
    wrapit::signals_allow();
    if (held < 0 || written < 0 || !made || dropped < 0) return 65;
    std::fputs("armed\n", stdout);
    std::fflush(stdout);
    ::Sleep(INFINITE);
    return 0;
}
