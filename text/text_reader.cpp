// wrapit: MIT License, see LICENSE.
// The buffered line reader. Blocks of 256 bytes, as the readers have always
// been: where a block ends is visible in what read_line gives (a run of line
// ends split by it gives an empty line), so the size is kept.
#include <cstring>

#include "text/text.h"
#include "platform/platform.h"

namespace wrapit {

void reader_init(TextReader* reader) {
    reader->buffer = reader->own_buffer;
    reader->capacity = READER_BLOCK;
    reader->flags = 0;
}

int reader_open(TextReader* reader, const char* path, bool regular_only) {
    int handle = regular_only ? file_open_regular(path) : file_open_read(path);
    if (handle < 0) {
        reader->error = last_error;
        return -1;
    }
    reader->handle = handle;
    reader->next = reader->buffer;
    reader->filled = 0;
    reader->consumed = 0;
    reader->error = 0;
    return 0;
}

int reader_fill(TextReader* reader) {
    if (reader->filled != 0 && reader->consumed < reader->filled) return 0;
    long long n = file_read(reader->handle, reader->buffer, reader->capacity);
    if (n < 0) {
        reader->filled = 0;
        reader->error = last_error;
        return -1;
    }
    reader->filled = static_cast<std::uint16_t>(n);
    reader->next = reader->buffer;
    reader->consumed = 0;
    return 0;
}

namespace {

bool is_line_end(std::uint8_t c) { return c == '\r' || c == '\n'; }

void take(TextReader* reader) {
    ++reader->next;
    ++reader->consumed;
}

}  // namespace

int read_line(TextReader* reader, char* line, std::uint16_t max) {
    int count = 0;
    if (max == 0 || (reader->flags & RDR_EOF) != 0) {
        line[0] = '\0';
        return 0;
    }
    for (;;) {
        if (reader->filled == 0 || reader->consumed >= reader->filled) {
            if (reader_fill(reader) != 0) {
                line[count] = '\0';
                return -1;
            }
            if (reader->filled == 0) {
                reader->flags |= RDR_EOF;
                line[count] = '\0';
                return count;
            }
        }
        std::uint8_t c = *reader->next;
        if (is_line_end(c)) {
            while (reader->consumed < reader->filled && is_line_end(*reader->next)) take(reader);
            line[count] = '\0';
            return count;
        }
        line[count++] = static_cast<char>(c);
        take(reader);
        if (count == max) {
            line[count] = '\0';
            return count;
        }
    }
}

int reader_close(TextReader* reader) {
    reader_release(reader);
    int handle = reader->handle;
    reader->handle = -1;
    reader->flags &= static_cast<std::uint16_t>(~RDR_EOF);
    if (handle != -1 && file_close(handle) != 0) {
        reader->error = last_error;
        return -1;
    }
    return 0;
}

void reader_release(TextReader* reader) {
    reader->buffer = nullptr;
    reader->next = nullptr;
}

int reader_detach(TextReader* reader) {
    reader_release(reader);
    int handle = reader->handle;
    reader->handle = -1;
    return handle;
}

int reader_skip_prefix(TextReader* reader, const std::uint8_t* prefix, std::size_t count) {
    if (reader_fill(reader) != 0) return -1;
    if (reader->consumed == 0 && reader->filled >= count && std::memcmp(reader->next, prefix, count) == 0) {
        reader->next += count;
        reader->consumed = static_cast<std::uint16_t>(reader->consumed + count);
    }
    return 0;
}

}  // namespace wrapit
