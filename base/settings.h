// wrapit: MIT License, see LICENSE.
// The one record of run settings. start_up gives it its defaults, the
// configuration file and then the command line fill it, the directory check
// normalises the output directory, and packet assembly reads it.
#ifndef WRAPIT_BASE_SETTINGS_H
#define WRAPIT_BASE_SETTINGS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "address/address.h"
#include "text/charsets.h"

namespace wrapit {

// Bits of Settings::options.
constexpr std::uint16_t OPT_NO_FMPT_TOPT = 0x01;      // no FMPT or TOPT control line
constexpr std::uint16_t OPT_NO_INTL = 0x02;           // no INTL control line
constexpr std::uint16_t OPT_REMOVE_INPUT = 0x04;      // delete the inputs once packed
constexpr std::uint16_t OPT_ONE_MSG_PER_FILE = 0x08;  // a message for each input file
constexpr std::uint16_t OPT_KEEP_SOFT_CR = 0x10;      // keep 0x8D bytes in the text
constexpr std::uint16_t OPT_TZUTC = 0x20;             // a TZUTC line: the local offset from UTC
constexpr std::uint16_t OPT_QUIET = 0x40;             // --quiet: no banner, no Processing line

// Bits of the message attribute word (Settings::attributes).
constexpr std::uint16_t ATTR_PRIVATE = 0x0001;    // private message
constexpr std::uint16_t ATTR_CRASH = 0x0002;      // send at once; never with Hold
constexpr std::uint16_t ATTR_FILE = 0x0010;       // file attached
constexpr std::uint16_t ATTR_KILL_SENT = 0x0080;  // delete once sent
constexpr std::uint16_t ATTR_HOLD = 0x0200;       // wait for the destination to call

// Table sizes and text limits, in characters (each buffer holds one more for
// the terminating zero byte).
constexpr int MAX_AKAS = 10;
constexpr int MAX_NAMES = 10;
constexpr int MAX_PASSWORDS = 50;
constexpr int INPUT_SPEC_LIMIT = 383;  // a joined input list, once complete; 384 while joined
constexpr int DOMAIN_LIMIT = 39;
constexpr int NAME_LIMIT = 35;  // sender and addressee names
constexpr int PASSWORD_LIMIT = 8;
constexpr int SUBJECT_LIMIT = 71;
// Names and subject are kept as typed, up to four bytes for each byte of
// their field (a UTF-8 character takes up to four): the field takes its
// limit of them once they are in the packet's set.
constexpr int TYPED_NAME_LIMIT = 4 * NAME_LIMIT;
constexpr int TYPED_SUBJECT_LIMIT = 4 * SUBJECT_LIMIT;
constexpr int ONCE_KEY_LIMIT = 64;  // characters of a --once key
constexpr int TAB_SIZE_LIMIT = 16;  // most columns between two tab stops (TABSIZE)

// One of the node's own addresses.
struct AkaEntry {
    FidoAddress address;
    char domain[DOMAIN_LIMIT + 1];  // empty when the AKA line gave none
};

// Most DOMAIN lines: the outbounds of other domains than the first AKA's.
constexpr int MAX_DOMAINS = 10;

// A domain's own outbound, as binkd's domain line gives it (DOMAIN): the
// packets for its zone go into path, those for its other zones into
// path.zzz.
struct DomainOutbound {
    char name[DOMAIN_LIMIT + 1];  // as written; compared without letter case
    std::string path;             // from the root, no separator at its end
    std::uint16_t zone = 0;       // the domain's default zone, whose outbound is path itself
};

// The packet password for one destination.
struct PasswordEntry {
    FidoAddress address;
    char password[PASSWORD_LIMIT + 1];  // kept in its letter case
};

// The input word that stands for standard input (/i-, or a list file's
// line): read once, as bytes, and never removed. A file of that name is
// given as ./- instead.
constexpr const char* STANDARD_INPUT_WORD = "-";

// Whom a posting to an echo area is addressed to, unless /e names someone.
constexpr const char* ECHOMAIL_TO_NAME = "All";

struct Settings {
    std::uint16_t options = 0;     // OPT_ bits
    std::uint16_t attributes = 0;  // ATTR_ bits written into every message header
    // Which AKA is the origin and which NAME the sender: positions in akas
    // and names (the command line's /a and /n count from 1 and set these).
    std::uint16_t aka_index = 0;
    std::uint16_t name_index = 0;
    FidoAddress dest{};  // destination of the messages, and of the packet
    char dest_domain[DOMAIN_LIMIT + 1]{};  // the domain /t named after dest, cut; empty: none
    // The node the packet itself is addressed to, when it is not dest: the
    // tosser that takes it in (the own one, a point's boss, a hub). Zone 0:
    // dest.
    FidoAddress packet_to{};
    const Charset* charset = nullptr;        // the CHRS line's set; null: no CHRS line
    const Charset* text_charset = nullptr;   // TEXTCHRS: the set inputs, names and subject are
                                             // written in; null: the CHRS set, nothing converted
    bool translit = false;                   // TRANSLIT: what the CHRS set lacks goes in its Latin form
    std::uint8_t tab_size = 0;               // TABSIZE: columns between tab stops; 0: tabs dropped
    std::string output_dir;                  // ends in a separator once checked; never cut
    bool dir_switch = false;                 // /d gave output_dir: OUTBOUND is not used
    std::string outbound;                    // OUTBOUND: a mailer's outbound base; empty: none
    std::string flow_file;                   // the flow file that lists the packet; empty: none
    DomainOutbound domains[MAX_DOMAINS]{};   // DOMAIN: the outbounds of other domains
    std::uint16_t domain_count = 0;
    std::string state_file;                  // STATEFILE: the serial record's path; empty: where
                                             // the installation keeps it
    std::string area;                        // --area: every message posted to this echo area;
                                             // empty: netmail
    bool json = false;                       // --json: the receipt as JSON in place of the messages
    bool dry_run = false;                    // --dry-run: everything read and checked, nothing written
    std::string origin;                      // ORIGIN: the origin line's text; empty: the first NAME
    bool headers = false;                    // --headers: From, To and Subject lines opening an
                                             // input give its message's names and subject
    std::string log_file;                    // LOGFILE: a line for each run appended there; empty: none
    std::string once_key;                    // --once: sent only if no run sent under it; empty: always
    std::string input_spec;                  // blank-separated input file names; never cut
    std::uint32_t split_size = 0;            // MAXMSGSIZE, --split: a message whose text passes
                                             // this many bytes goes in parts; 0: never split
    // --attach: the files the mailer sends with the netmail, as typed (a
    // leading ^ or # is binkd's mark: delete or truncate once sent); once
    // delivery is prepared, their flow-file lines, each with its whole path.
    std::vector<std::string> attach;
    std::vector<std::string> cc;             // --cc: further addresses sent the same text, as typed
    // The WRAPIT.CFG that was read, kept open read-only: its lock keeps the
    // runs of one installation from drawing serials at the same time. Its
    // path, to tell whether the file was saved anew since (reserve.h). No
    // input and no input list may be this file: it holds the passwords.
    int config_handle = -1;
    std::string config_path;
    // Lines of WRAPIT.CFG reported as refused (invalid, unrecognised, over
    // the keyword's maximum): a run that sends anyway ends "sent, but look".
    int config_problems = 0;
    AkaEntry akas[MAX_AKAS]{};
    std::uint16_t aka_count = 0;
    char names[MAX_NAMES][TYPED_NAME_LIMIT + 1]{};
    std::uint16_t name_count = 0;
    // Each entry is allocated on its own when its configuration line is taken,
    // and released by finish.
    std::unique_ptr<PasswordEntry> passwords[MAX_PASSWORDS];
    std::uint16_t password_count = 0;
    char to_name[TYPED_NAME_LIMIT + 1] = "SysOp";  // "All" for a posting (ECHOMAIL_TO_NAME)
    char subject[TYPED_SUBJECT_LIMIT + 1] = ".";
};

// Whether the packet goes through the mailer's outbound: OUTBOUND is set
// and /d did not name a directory in its place. The one place that rule is
// spelled: the command line's check for a target and the outbound alike.
inline bool uses_outbound(const Settings& s) { return !s.outbound.empty() && !s.dir_switch; }

}  // namespace wrapit

#endif  // WRAPIT_BASE_SETTINGS_H
