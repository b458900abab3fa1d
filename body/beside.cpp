// wrapit: MIT License, see LICENSE.
// The second thread of a large copy, and the handing over of its writes.
#include "body/beside.h"

#include <system_error>

namespace wrapit {

namespace {

// Rounds of waiting without sleeping, some tens of microseconds: a block is
// copied or written in about that time. Longer, a thread waiting for one
// taken off its processor by a busy machine only keeps it from the others.
constexpr int SPINS = 2000;

inline void pause() {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#endif
}

// Waits until busy is want (or the thread is told to stop, for the thread
// itself): first without sleeping, then on the condition.
void wait_for(WriteBeside* b, bool want, bool or_stop) {
    for (int i = 0; i < SPINS; ++i) {
        if (b->busy.load(std::memory_order_acquire) == want || (or_stop && b->stop.load())) return;
        pause();
    }
    std::unique_lock<std::mutex> held(b->lock);
    b->changed.wait(held, [b, want, or_stop] { return b->busy.load() == want || (or_stop && b->stop.load()); });
}

void write_each_given(WriteBeside* b) {
    for (;;) {
        wait_for(b, true, true);
        if (!b->busy.load(std::memory_order_acquire)) return;
        bool ok = write_packet(b->writer, b->bytes, b->count);
        std::lock_guard<std::mutex> held(b->lock);
        if (!ok) b->failed = true;
        b->busy.store(false, std::memory_order_release);
        b->changed.notify_all();
    }
}

}  // namespace

WriteBeside::~WriteBeside() {
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> held(lock);
        stop.store(true);
        changed.notify_all();
    }
    thread.join();
}

bool beside_start(WriteBeside* b) {
    if (b->thread.joinable()) return true;
    try {
        b->thread = std::thread(write_each_given, b);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool beside_write(WriteBeside* b, PacketWriter* writer, const std::uint8_t* bytes, std::size_t count) {
    if (!beside_idle(b)) return false;
    b->writer = writer;
    b->bytes = bytes;
    b->count = count;
    std::lock_guard<std::mutex> held(b->lock);
    b->busy.store(true, std::memory_order_release);
    b->changed.notify_all();
    return true;
}

bool beside_idle(WriteBeside* b) {
    wait_for(b, false, false);
    std::lock_guard<std::mutex> held(b->lock);
    bool ok = !b->failed;
    b->failed = false;
    return ok;
}

}  // namespace wrapit
