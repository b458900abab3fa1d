// wrapit: MIT License, see LICENSE.
// Writing the packet file: every write checked, the offset counted, and a
// large packet sent on its way to the disk while the rest is still being
// made, so that the flush before publication has less to wait for.
#ifndef WRAPIT_PACKET_WRITER_H
#define WRAPIT_PACKET_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wrapit {

// Bytes written between two requests to start writing out.
constexpr std::size_t SYNC_AHEAD_BYTES = 8u << 20;

// Small writes are gathered up to this many bytes and written together: a
// small packet goes to the file in one write.
constexpr std::size_t GATHER_BYTES = 16 * 1024;

struct PacketWriter {
    int handle = -1;                     // the packet file, open for writing
    const std::string* name = nullptr;   // the packet as reports name it
    std::uint64_t written = 0;           // bytes of the packet written so far, gathered ones included
    std::size_t unsynced = 0;            // bytes written since writing out was last started
    std::uint8_t last = 0;               // the last byte written
    std::vector<std::uint8_t> gathered;  // written, not yet in the file (flush_packet)
    std::vector<std::uint8_t>* kept = nullptr;  // set: the bytes are kept there, none goes to the
                                                // file (a text that may yet be split in parts)
    bool counting = false;               // a dry run: bytes counted, none written, no file
};

// Writes count bytes at the packet's end: gathered while they fit in
// GATHER_BYTES, otherwise after the gathered ones, at once; with kept set,
// added to kept and never to the file. Returns true, or
// false after "<packet path>: Write error" (a short write: the device is
// full).
bool write_packet(PacketWriter* writer, const void* bytes, std::size_t count);

// Writes the gathered bytes into the file: before anything looks at the
// file itself. Returns true, or false after the report, as write_packet.
bool flush_packet(PacketWriter* writer);

}  // namespace wrapit

#endif  // WRAPIT_PACKET_WRITER_H
