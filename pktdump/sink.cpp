// wrapit: MIT License, see LICENSE.
// The output buffer and the escaped forms of packet bytes.
#include "pktdump/sink.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace wrapit {

namespace {

constexpr char HEX[] = "0123456789abcdef";

bool printable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

void sink_put(Sink* sink, const char* bytes, std::size_t count) {
    if (sink->failed) return;
    sink->pending.append(bytes, count);
    if (sink->to_stdout && sink->pending.size() >= SINK_BLOCK) sink_flush(sink);
}

void sink_put(Sink* sink, const std::string& text) { sink_put(sink, text.data(), text.size()); }

void sink_format(Sink* sink, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    sink_put(sink, text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
}

bool sink_flush(Sink* sink) {
    if (!sink->to_stdout || sink->failed) return !sink->failed;
    if (!sink->pending.empty() && stdout_write_all(sink->pending.data(), sink->pending.size()) != 0) {
        sink->failed = true;
    }
    sink->pending.clear();
    return !sink->failed;
}

void put_shown(Sink* sink, const std::uint8_t* bytes, std::size_t count) {
    // Runs of plain bytes go in one piece: a text is mostly plain.
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t c = bytes[i];
        if (printable(c) && c != '\\') continue;
        sink_put(sink, reinterpret_cast<const char*>(bytes + start), i - start);
        char escaped[4] = {'\\', '\\', 0, 0};
        std::size_t n = 2;
        if (c != '\\') {
            escaped[1] = 'x';
            escaped[2] = HEX[c >> 4];
            escaped[3] = HEX[c & 0x0F];
            n = 4;
        }
        sink_put(sink, escaped, n);
        start = i + 1;
    }
    sink_put(sink, reinterpret_cast<const char*>(bytes + start), count - start);
}

void put_shown(Sink* sink, const std::string& bytes) {
    put_shown(sink, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void put_json_bytes(Sink* sink, const std::uint8_t* bytes, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t c = bytes[i];
        if (printable(c) && c != '"' && c != '\\') continue;
        sink_put(sink, reinterpret_cast<const char*>(bytes + start), i - start);
        if (c == '"' || c == '\\') {
            char escaped[2] = {'\\', static_cast<char>(c)};
            sink_put(sink, escaped, 2);
        } else {
            char escaped[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0x0F]};
            sink_put(sink, escaped, 6);
        }
        start = i + 1;
    }
    sink_put(sink, reinterpret_cast<const char*>(bytes + start), count - start);
}

void put_json_bytes(Sink* sink, const std::string& bytes) {
    put_json_bytes(sink, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void put_json_string(Sink* sink, const std::string& bytes) {
    sink_put(sink, "\"", 1);
    put_json_bytes(sink, bytes);
    sink_put(sink, "\"", 1);
}

}  // namespace wrapit
