// wrapit: MIT License, see LICENSE.
// The character sets that the CHRS keyword names: each with the identifier
// and level that readers and gateways know it by, found by that identifier or
// by another name sysops use for it.
#ifndef WRAPIT_CONFIG_CHARSETS_H
#define WRAPIT_CONFIG_CHARSETS_H

#include "base/settings.h"

namespace wrapit {

// The set whose identifier, or another common name of it (UTF8, IBMPC for
// CP437, ISO-8859-1 for LATIN-1 ...), is name, ASCII case ignored; null when
// no set is known by that name.
const Charset* lookup_charset(const char* name);

}  // namespace wrapit

#endif  // WRAPIT_CONFIG_CHARSETS_H
