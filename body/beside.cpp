// wrapit: MIT License, see LICENSE.
// The second thread of a large copy, and the handing over of its writes.
#include "body/beside.h"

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

// Waits until busy is want: first without sleeping, then on the condition.
void wait_for(WriteBeside* b, bool want) {
    for (int i = 0; i < SPINS; ++i) {
        if (b->busy.load(std::memory_order_acquire) == want) return;
        pause();
    }
    std::unique_lock<std::mutex> held(b->lock);
    b->changed.wait(held, [b, want] { return b->busy.load() == want; });
}

void write_each_given(void* beside) {
    WriteBeside* b = static_cast<WriteBeside*>(beside);
    for (;;) {
        wait_for(b, true);
        bool ok = write_packet(b->writer, b->bytes, b->count);
        std::lock_guard<std::mutex> held(b->lock);
        if (!ok) b->failed = true;
        b->busy.store(false, std::memory_order_release);
        b->changed.notify_all();
    }
}

}  // namespace

WriteBeside* beside_thread() {
    // Never destroyed: its thread waits on it until the process ends.
    static WriteBeside* made = nullptr;
    if (made != nullptr && thread_running(made->thread)) return made;
    // A child process of one that started its thread has only the thread
    // that made it, and makes one of its own.
    if (made == nullptr || made->thread.process != 0) made = new WriteBeside;
    made->thread.run = write_each_given;
    made->thread.argument = made;
    return thread_start(&made->thread) == 0 ? made : nullptr;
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
    wait_for(b, false);
    std::lock_guard<std::mutex> held(b->lock);
    bool ok = !b->failed;
    b->failed = false;
    return ok;
}

}  // namespace wrapit
