// wrapit: MIT License, see LICENSE.
// Text routines under every reader of text in wrapit: a buffered line reader
// over one open file, a word splitter, trimming, bounded copies, character
// replacement and an ASCII case-insensitive comparison. Texts are bytes ended
// by a zero byte; nothing is decoded. Blanks are the bytes 0x01 to 0x20 (tab
// and the DOS end-of-file mark 0x1A included); bytes from 0x80 up are never
// blanks. Only CR and LF end lines.
#ifndef WRAPIT_TEXT_TEXT_H
#define WRAPIT_TEXT_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wrapit {

// Bits of TextReader::flags.
constexpr std::uint16_t RDR_EOF = 0x2000;     // the file has delivered its last byte

constexpr std::uint16_t READER_BLOCK = 256;  // bytes read from the file at a time

// Longest line the readers of wrapit take, in characters; a longer line comes
// out in pieces of this length.
constexpr std::uint16_t LINE_LIMIT = 383;

// The state of one text file being read. Lives inside its owner for the
// reading of one file and is never copied.
struct TextReader {
    int handle = -1;                          // -1 once closed
    std::uint16_t flags = 0;                  // RDR_ bits
    std::uint16_t error = 0;                  // DOS code of this reader's last failure
    std::uint8_t* buffer = nullptr;           // own_buffer, or none once released
    std::uint8_t* next = nullptr;             // next byte to hand out
    std::uint16_t capacity = 0;               // size of buffer
    std::uint16_t filled = 0;                 // bytes the last refill delivered
    std::uint16_t consumed = 0;               // of those, bytes handed out
    std::uint8_t own_buffer[READER_BLOCK]{};  // the reader's own buffer
};

// True for the bytes 0x01 to 0x20.
inline bool is_blank(unsigned char c) { return c >= 0x01 && c <= 0x20; }

// Attaches the reader's own buffer and clears its flags.
void reader_init(TextReader* reader);

// Opens path for reading only, leaving others free to read and write it;
// with regular_only, anything but a regular file is refused without waiting
// (file_open_regular). Returns 0, or -1 with the DOS code in reader->error
// and nothing else changed.
int reader_open(TextReader* reader, const char* path, bool regular_only = false);

// Refills the buffer when every byte of it has been handed out. Returns 0
// (filled is 0 at the end of the file), or -1 with the code in error.
int reader_fill(TextReader* reader);

// Passes over the count bytes of prefix when the file begins with them (a
// byte-order mark, say); anything else is left to be read. Call it before
// the first read. Returns 0, or -1 on a read failure with the code in error.
int reader_skip_prefix(TextReader* reader, const std::uint8_t* prefix, std::size_t count);

// Reads one line of at most max characters into line, which must hold max + 1.
// A run of CR and LF bytes ends a line once (it is not followed across a
// block boundary); a longer line comes out in pieces of max. Returns the count
// (0 for an empty line or the end: only RDR_EOF tells them apart), or -1 on a
// read failure, with the characters read so far in line.
int read_line(TextReader* reader, char* line, std::uint16_t max);

// Releases the buffer and closes the file; the reader holds no file after,
// whatever the close answered. Returns 0, or -1 when the close failed, with
// its code in error.
int reader_close(TextReader* reader);

// Releases the buffer without touching the file: after a failed open.
void reader_release(TextReader* reader);

// Releases the buffer and hands the open file over to the caller: returns
// its handle (-1 when none is open); the reader holds no file after.
int reader_detach(TextReader* reader);

// Takes the next word of text from *position on: blanks are skipped, the word
// runs to the next blank or the end, and is copied whole into word, which must
// hold the longest word text can contain. *position ends just after the word.
// Returns word, or null when no word is left (position then unchanged, or at
// the end of the text).
char* next_token(std::uint16_t* position, const char* text, char* word);

// The words of a blank-separated list (an input list), split at blanks as
// next_token does, however long the list.
std::vector<std::string> blank_separated_words(const std::string& list);

// Removes leading and trailing blanks in place. Returns the new length.
std::uint16_t trim_blanks(char* text);

// Copies at most n characters of source and a terminator; dest holds n + 1.
void copy_bounded(char* dest, const char* source, std::uint16_t n);

// Replaces every byte find in text by replacement.
void replace_char(char* text, char find, char replacement);

// The length of text's first length bytes once an incomplete UTF-8 character
// at their end is left off: the lead byte of a two-, three- or four-byte
// character with fewer continuation bytes after it than it announces, and
// those bytes. Anything else, whole characters or bytes that are no UTF-8 at
// all, is kept: this only undoes a cut made inside a character.
std::size_t utf8_whole_length(const char* text, std::size_t length);

// The ASCII letters in the other case: a to z as A to Z, and back. Every
// other byte, 0x80 and above included, stays as it is: letter case is only
// ever ASCII's in wrapit.
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares two texts byte by byte as unsigned, with a to z folded onto A to Z
// (ascii_upper) and no other folding. Returns -1, 0 or 1; a text that begins
// the other is the smaller.
std::int16_t compare_nocase(const char* a, const char* b);

}  // namespace wrapit

#endif  // WRAPIT_TEXT_TEXT_H
