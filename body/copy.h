// wrapit: MIT License, see LICENSE.
// Copying an input's text through the byte filter into the packet, in
// blocks laid out for the kernel's two copies of it.
#ifndef WRAPIT_BODY_COPY_H
#define WRAPIT_BODY_COPY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "body/beside.h"
#include "body/filter.h"
#include "body/recode.h"
#include "body/tabs.h"
#include "base/settings.h"
#include "packet/writer.h"
#include "platform/platform.h"

namespace wrapit {

// Bytes read from an input file at a time. Any size gives the same packet.
constexpr std::size_t COPY_BLOCK = 128 * 1024;

// The input part for text that changes on its way: room for the text grown
// from the steps of a block, written in few writes.
constexpr std::size_t CHANGED_BLOCK = 2 * COPY_BLOCK;

// The most bytes of input converted in one step.
constexpr std::size_t CHANGE_STEP = COPY_BLOCK / 4;

// The least input written beside its copy, and the blocks copied in one
// call, after which the writes are let finish: between two calls the caller
// may use the packet.
constexpr std::uint64_t BESIDE_LEAST = 4 * COPY_BLOCK;
constexpr int BESIDE_BLOCKS = 16;

// The input part of each set a large input takes turns with: half a
// COPY_BLOCK, so that the two take no more memory than one copy alone.
constexpr std::size_t BESIDE_BLOCK = COPY_BLOCK / 2;

// The copy buffer. A read runs several times faster into memory aligned like
// the page cache it copies from, and a write faster when it starts at a page
// boundary of the packet, from an address at the same place in a page. So
// reads go to a page boundary (the input's offsets are multiples of
// COPY_BLOCK), and the filtered text is placed where its packet offset sits
// within a page and is written up to its last page boundary only, the rest
// held back in the first page for the next write: every write but the first
// of an input starts at a page boundary. The buffer is not cleared: only what
// is read is used, and a small input touches one page of it.
// It is made for the inputs as they come: a few pages for small ones, which
// then cost no mapping of memory of their own, COPY_BLOCK for the others,
// and two sets of BESIDE_BLOCK for a large one written beside its copy.
// The held part has a second page for a posting's line whose judgement
// waits at a page boundary (LineGuard): it is held back with the page
// before it.
// Text that changes on its way is read in blocks as large into a part of its
// own, taken on in steps that cannot outgrow what is left of the input part,
// gathered there and written when it is nearly full.
struct CopyBuffer {
    std::unique_ptr<std::uint8_t[]> storage;
    std::size_t page = 0;           // the host's page size
    std::size_t block = 0;          // bytes of the input part; 0 until the first input
    std::uint8_t* held = nullptr;   // two pages: filtered text not yet written
    std::uint8_t* input = nullptr;  // block bytes, just after it: where reads go
    std::unique_ptr<std::uint8_t[]> changed_storage;  // for text that changes: the two parts below
    std::size_t read_room = 0;                        // bytes of read_part
    std::uint8_t* read_part = nullptr;                // where such text is read
    std::uint8_t* converted_part = nullptr;           // a step of it converted: converted_limit(CHANGE_STEP) bytes
    // A large input is written beside its copy (WriteBeside): a held and an
    // input part more, laid out as the first, which the copy takes turns
    // with, one being written while the other is filled.
    bool large = false;                             // the input fitted for is large
    std::unique_ptr<std::uint8_t[]> spare_storage;  // the other parts, once a large input came
    std::uint8_t* spare_held = nullptr;
    std::uint8_t* spare_input = nullptr;
    WriteBeside* beside = nullptr;                  // the thread that writes, once a large input came
};

CopyBuffer make_copy_buffer();

// Makes the buffer large enough for an input of size bytes (a regular file
// as its open found it; any other: unknown, and COPY_BLOCK), copied as the
// rules say: text that changes on its way needs the whole block. An input
// of BESIDE_LEAST bytes or more, or of a size not known, is written beside
// its copy; a smaller one costs no second thread.
void fit_copy_buffer(CopyBuffer& buffer, bool size_known, std::uint64_t size, bool changed);

// How an input's text goes into the packet.
struct CopyRules {
    bool keep_soft_cr = false;     // 0x8D stays
    TabExpander* tabs = nullptr;   // TABSIZE: tabs become blanks to the next stop, the column
                                   // carried on through the message; null: tabs dropped
    Recoding* recoding = nullptr;  // the text converted into the packet's set, or checked to be
                                   // UTF-8, first; what it found is left in it for the report
    bool guard_lines = false;      // a posting: its text's look-alikes of its own lines changed
                                   // (LineGuard)
    bool drop_bom = false;         // inputs are read as UTF-8: a byte-order mark that opens one
                                   // is no character of the text, and goes
};

// Sets the rules of the run's copy from its settings: tabs (kept as columns
// with TABSIZE) and recoding (when it converts or checks) point to the ones
// given, which must outlive the rules.
void set_copy_rules(CopyRules* rules, TabExpander* tabs, Recoding* recoding, const Settings& settings);

// One input's copy, a block at a time, so that the caller sees to what must
// not wait for a whole input between two blocks.
struct InputCopy {
    int input = -1;                       // open until the copy ends
    const char* name = nullptr;           // in reports
    const CopyRules* rules = nullptr;
    CopyBuffer* buffer = nullptr;
    TextFilter filter;
    LineGuard guard;                      // with rules->guard_lines
    bool at_start = false;                // drop_bom: nothing read yet
    bool changed = false;                 // the text grows on its way: taken step by step
    std::size_t start = 0;                // plain: where the text not yet written starts in buffer->held
    std::size_t held = 0;                 // plain: bytes of it so far
    std::size_t filled = 0;               // changed: bytes of text gathered in buffer->input
    const std::vector<std::uint8_t>* lead = nullptr;  // read from the input before the copy began
    std::size_t lead_at = 0;                          // what of it is copied
    bool beside = false;                  // written beside the copy (WriteBeside)
    bool size_known = false;              // a regular file whose size its open found
    std::uint64_t size = 0;               // that size
    std::uint64_t read = 0;               // bytes its reads gave so far
    bool ended = false;                   // a read came short at that size: its end
    // The input as the read that found its end left it (file_read_state):
    // /r removes it only if it is still so.
    bool end_known = false;               // the host could tell
    FileIdentity end{};
    std::uint64_t end_offset = 0;         // bytes its reads took, the header lines' among them
};

// Starts the copy of the open input, named name in reports, through the
// recoding, the tab stops and the filter to the end of writer's packet.
// The caller takes it on with copy_block to its end.
void start_copy(InputCopy* copy, const PacketWriter& writer, int input, const char* name, const CopyRules& rules,
                CopyBuffer& buffer);

// Makes the copy begun by start_copy take lead first: bytes already read
// from its input (header lines judged, InputHeaders), which must outlive it.
inline void copy_lead_first(InputCopy* copy, const std::vector<std::uint8_t>& lead) {
    copy->lead = &lead;
    copy->lead_at = 0;
}

// Tells the copy begun by start_copy that its input is a regular file that
// held size bytes when it was opened: once its reads have given that many,
// one that came back short of its room was at the file's end, and no read
// more is made to see the end (a small input takes a single read). A file
// whose size says less than it holds (/proc) is read on to its end.
inline void copy_expect_size(InputCopy* copy, std::uint64_t size) {
    copy->size_known = true;
    copy->size = size;
}

// Copies the next block, or for a large input the next BESIDE_BLOCKS, each
// written while the next is read. Returns 1 while more is to come, 0 once
// the input is copied to its end and closed (copy's end fields filled), or -1 after the report, the
// input closed: the input as "<name>: Read error", a write as write_packet
// reports it. On return no write is under way.
int copy_block(PacketWriter* writer, InputCopy* copy);

}  // namespace wrapit

#endif  // WRAPIT_BODY_COPY_H
