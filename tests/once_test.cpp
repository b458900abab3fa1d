// wrapit: MIT License, see LICENSE.
// The key file of --once, through its interface: a full file takes a new
// key over its oldest and never grows, and a key recorded is found again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "packet/format.h"
#include "serials/once.h"
#include "serials/serial_record.h"
#include "tests/temp_dir.h"

namespace {

// A slot of the key file for key, with sequence, sent today.
std::string slot_of(const std::string& key, std::uint32_t sequence, long long day) {
    std::uint8_t slot[wrapit::ONCE_SLOT_SIZE] = {'W', 'K', 'E', 'Y'};
    wrapit::put_u32le(slot + wrapit::ONCE_SEQUENCE_AT, sequence);
    wrapit::put_u32le(slot + wrapit::ONCE_DAY_AT, static_cast<std::uint32_t>(day));
    wrapit::put_u16le(slot + wrapit::ONCE_LENGTHS_AT, static_cast<std::uint16_t>(key.size()));
    for (std::size_t i = 0; i < key.size(); ++i) slot[wrapit::ONCE_KEY_AT + i] = static_cast<std::uint8_t>(key[i]);
    wrapit::put_u32le(slot + wrapit::ONCE_HASH_AT, wrapit::record_hash(slot, wrapit::ONCE_HASH_AT));
    return std::string(reinterpret_cast<const char*>(slot), sizeof slot);
}

TEST(OnceFile, AFullFileTakesANewKeyOverItsOldest) {
    wrapit_test::TempDir tmp;
    const long long today = wrapit::once_today();
    std::string bytes;
    for (std::size_t i = 0; i < wrapit::ONCE_SLOTS; ++i) {
        // Slot 0x123 holds the oldest key.
        std::uint32_t sequence = i == 0x123 ? 1 : static_cast<std::uint32_t>(i + 10);
        bytes += slot_of("key" + std::to_string(i), sequence, today);
    }
    const std::string path = tmp.path() + "/" + wrapit::ONCE_FILE_NAME;
    wrapit_test::write_file(path, bytes);

    wrapit::OnceFile file;
    file.path = path;
    wrapit::OnceSent sent;
    ASSERT_EQ(wrapit::open_once(&file, "new", today, &sent), 0);
    EXPECT_EQ(file.next_slot, 0x123u);
    EXPECT_EQ(file.next_sequence, wrapit::ONCE_SLOTS - 1 + 10 + 1);
    ASSERT_EQ(wrapit::record_once(&file, "new", today, {"/out/0A0B0C0D.PKT", "2:280/5 0a0b0c0c"}), 0);
    wrapit::close_once(&file);
    EXPECT_EQ(std::filesystem::file_size(path), wrapit::ONCE_SLOTS * wrapit::ONCE_SLOT_SIZE);

    struct Row {
        const char* key;
        int found;
    } rows[] = {{"new", 1}, {"key291", 0}, {"key290", 1}, {"key292", 1}, {"key16383", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        wrapit::OnceFile again;
        again.path = path;
        wrapit::OnceSent found;
        EXPECT_EQ(wrapit::open_once(&again, row.key, today, &found), row.found);
        wrapit::close_once(&again);
        if (std::string(row.key) == "new") {
            EXPECT_EQ(found.packet, "/out/0A0B0C0D.PKT");
            EXPECT_EQ(found.msgid, "2:280/5 0a0b0c0c");
        }
    }
}

// A path too long for its field is kept as the packet's name alone.
TEST(OnceFile, ALongPathIsKeptAsTheName) {
    wrapit_test::TempDir tmp;
    wrapit::OnceFile file;
    file.path = tmp.path() + "/" + wrapit::ONCE_FILE_NAME;
    wrapit::OnceSent sent;
    ASSERT_EQ(wrapit::open_once(&file, "k", 20000, &sent), 0);
    const std::string path = "/" + std::string(wrapit::ONCE_PACKET_FIELD, 'd') + "/0A0B0C0D.PKT";
    ASSERT_EQ(wrapit::record_once(&file, "k", 20000, {path, "1:2/3 00000001"}), 0);
    wrapit::close_once(&file);
    ASSERT_EQ(wrapit::open_once(&file, "k", 20000 + wrapit::ONCE_KEEP_DAYS, &sent), 1);
    wrapit::close_once(&file);
    EXPECT_EQ(sent.packet, "0A0B0C0D.PKT");
    EXPECT_EQ(wrapit::open_once(&file, "k", 20001 + wrapit::ONCE_KEEP_DAYS, &sent), 0);
    wrapit::close_once(&file);
}

}  // namespace
