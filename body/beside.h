// wrapit: MIT License, see LICENSE.
// Writes beside the copy: a large input's next block is read and filtered
// while a second thread writes the block before it into the packet, so that
// the kernel's copies and the filter's run at once.
#ifndef WRAPIT_BODY_BESIDE_H
#define WRAPIT_BODY_BESIDE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "packet/writer.h"
#include "platform/platform.h"

namespace wrapit {

// The thread that writes, and the one write it is given at a time. While a
// write is given, only this thread touches its PacketWriter and its bytes.
// Each side first waits for the other a short while without sleeping: a
// block is copied and written in tens of microseconds, hardly more than
// waking a sleeping thread takes on a busy or virtual machine.
// There is one for the process, made with its first large input and kept to
// its end (thread_start): between two copies the thread sleeps.
struct WriteBeside {
    std::mutex lock;                  // held while busy changes
    std::condition_variable changed;  // a write given, or done
    PacketWriter* writer = nullptr;   // the write given
    const std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    std::atomic<bool> busy{false};  // a write is given and not yet done
    bool failed = false;            // a write failed (reported) since beside_idle last said so
    HostThread thread;
};

// The process's thread that writes, started at the first call. Null when
// the host gives no thread: the copy then writes on its own. No write is
// under way between two copies (copy_block lets each finish).
WriteBeside* beside_thread();

// Gives the thread the write of count bytes at bytes to the end of writer's
// packet (as write_packet), once the write before is done; the bytes must
// stay as they are until beside_idle. Returns false when the write before
// failed (reported), and then gives nothing.
bool beside_write(WriteBeside* beside, PacketWriter* writer, const std::uint8_t* bytes, std::size_t count);

// Waits until the write given is done. Returns false when a write failed
// since the last call (write_packet reported it).
bool beside_idle(WriteBeside* beside);

}  // namespace wrapit

#endif  // WRAPIT_BODY_BESIDE_H
