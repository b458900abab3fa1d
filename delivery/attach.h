// wrapit: MIT License, see LICENSE.
// Files sent with the netmail (--attach): the mailer sends each file listed
// in the node's flow file, and the message names it in its subject with the
// File Attached bit, so that the other node's reader shows what came with it.
#ifndef WRAPIT_DELIVERY_ATTACH_H
#define WRAPIT_DELIVERY_ATTACH_H

#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/settings.h"
#include "platform/platform.h"

namespace wrapit {

// The marks a file to attach may start with, as binkd reads them in a flow
// file: delete, or truncate, the file once it is sent; without one it stays.
constexpr char ATTACH_DELETE_MARK = '^';
constexpr char ATTACH_TRUNCATE_MARK = '#';

// Checks the run's --attach files before anything is written and turns each
// into its flow-file line: its mark, if any, then its whole path. Goes on
// (also with no file to attach), or ends the run with 1 after the report:
// "--attach: Not for a posting to an area" with --area; "--attach: Only
// through OUTBOUND, for the mailer to send" without OUTBOUND or with /d;
// "--attach: Not with --cc through PACKETTO, one packet for every node";
// "<file>: <error>" for a file that cannot be read ("Access denied", at
// once, for one that is no regular file: a directory, a FIFO, a device); "<file>: Name not fit for a subject" for a name
// with a blank or a character outside printable ASCII; "--attach: The file
// names do not fit the subject (71 characters)"; "<file>: A ^ or # mark is
// for one node, not with --cc"; "<file>: An input that /r removes, not to
// attach".
Outcome prepare_attachments(Settings& settings);

// The subject of the message that carries the files of the flow-file lines:
// their names without directories, blank-separated, in the order given.
std::string attachment_subject(const std::vector<std::string>& lines);

// The most times --cc may be given. Until its packets are named, a run
// holds a temporary packet and a busy flag for each node, and a flow file
// it makes, all removed should a signal end it: what SIGNAL_REMOVALS can
// hold, less the first node's (/t's) packet.
constexpr int CC_LIMIT = (SIGNAL_REMOVALS - 1) / 2 - 1;

// With --cc, refuses before anything is written, the run ending with 1: a
// posting to an area ("--cc: Not for a posting to an area"), standard
// input among the inputs ("--cc: Not with standard input, which is read
// once"), and --cc given more than CC_LIMIT times ("--cc: At most 30
// further nodes in one run"). Otherwise goes on.
Outcome check_copies(const Settings& settings);

}  // namespace wrapit

#endif  // WRAPIT_DELIVERY_ATTACH_H
