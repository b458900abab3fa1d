#!/usr/bin/env python3
# wrapit: MIT License, see LICENSE.
# Every message the manual pages quote is one the program prints: each
# quoted message of wrapit(1) and wrapit.cfg(5) (a .Dl line, or a .Dq
# quote, that reads as a report "subject: text" or as a sentence) must be
# what one of the program's message formats gives, its arguments standing
# anywhere a format has a conversion, or a subject and a colon before one
# of the error texts. Usage: doc_quotes.py SOURCE_DIR
import os
import re
import sys

FOLDERS = ["address", "assembly", "base", "body", "cli", "config", "delivery", "driver", "packet", "platform",
           "serials", "text"]
PAGES = ["docs/wrapit.1.in", "docs/wrapit.cfg.5.in"]
# mdoc macros whose name goes and whose words stay.
KEEP_WORDS = {"No", "Li", "Pa", "Cm", "Fl", "Ql", "Sy", "Em", "Nm"}
# Quotes that are commands or configuration lines, not messages.
NOT_MESSAGES = re.compile(r"^(wrapit |pktdump |OUTBOUND |dpkg-|# |chgrp |groupadd |usermod )")
PLACEHOLDER = "\x01"


def literals(text):
    """The program's C string literals, adjacent ones joined, escapes read."""
    out = []
    text = re.sub(r"//[^\n]*", "", text)
    for group in re.finditer(r'(?:"(?:[^"\\\n]|\\.)*"\s*(?:PRI[a-zA-Z0-9]+\s*)?)+', text):
        parts = re.findall(r'"((?:[^"\\\n]|\\.)*)"|(PRI[a-zA-Z0-9]+)', group.group(0))
        joined = ""
        for literal, pri in parts:
            joined += "u" if pri else literal
        joined = (joined.replace("\\r", "\r").replace("\\n", "\n").replace('\\"', '"').replace("\\t", "\t")
                  .replace("\\\\", "\\"))
        out.append(joined)
    return out


def format_regex(line):
    """A message format as a regular expression: each conversion any text."""
    pieces = re.split(r"%[-+ #0-9.*]*(?:hh|h|ll|l|z|j|t|L)?[diouxXscpeEfgu]", line)
    return "(?:.+)".join(re.escape(p.replace("%%", "%")) for p in pieces)


def program_formats(source):
    formats = set()
    for folder in FOLDERS:
        for name in sorted(os.listdir(os.path.join(source, folder))):
            if not name.endswith(".cpp"):
                continue
            with open(os.path.join(source, folder, name), encoding="utf-8") as f:
                for literal in literals(f.read()):
                    for line in re.split(r"\r?\n", literal):
                        if len(re.findall(r"[A-Za-z]", re.sub(r"%[a-z]+", "", line))) >= 3:
                            formats.add(line)
    return [re.compile(format_regex(f)) for f in formats]


def render(words):
    """The text an mdoc line's words show; an argument (Ar) as PLACEHOLDER."""
    out = ""
    i = 0
    glue = False
    while i < len(words):
        w = words[i]
        i += 1
        if w == "Ns":
            glue = True
            continue
        if w == "Ar":
            if i < len(words):
                i += 1
            piece = PLACEHOLDER
        elif w == "Pq":
            rest = render(words[i:])
            piece = "(" + rest + ")"
            i = len(words)
        elif w in KEEP_WORDS:
            continue
        else:
            piece = w.replace("\\&", "").replace("\\e", "\\")
        if out and not glue and not re.fullmatch(r"[.,;:)\]]", piece):
            out += " "
        out += piece
        glue = False
    return out


def quotes(page):
    """Each quoted message of the page, with its line number."""
    found = []
    with open(page, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words or not (words[0] == ".Dl" or "Dq" in words):
                continue
            at = 1 if words[0] == ".Dl" else words.index("Dq") + 1
            quoted = words[at:]
            # A closing delimiter after the quote is no part of it.
            while quoted and re.fullmatch(r"[.,;:)]", quoted[-1]):
                quoted.pop()
            text = render(quoted).strip()
            # A subject names a file, a folder or a keyword, never a time.
            report = re.match(r"^\S*[A-Za-z/\x01]\S*: ", text) is not None
            # Only a quote with words of its own says what is printed.
            if len(re.findall(r"[A-Za-z]", text)) < 3:
                continue
            sentence = re.match(r"^[A-Z][a-z]+( \S+){3,}", text) is not None
            if (report or sentence) and not NOT_MESSAGES.match(text):
                found.append((number, text))
    return found


def printed(text, formats, host_texts):
    sample = text.replace(PLACEHOLDER, "X")
    if any(f.fullmatch(sample) for f in formats):
        return True
    # A subject and a colon before an error text of the table, or before
    # the host's own text of an error it has no number for.
    for at in [m.end() for m in re.finditer(": ", sample)]:
        rest = sample[at:]
        if rest in host_texts or any(f.fullmatch(rest) for f in formats):
            return True
    return False


def main():
    source = sys.argv[1]
    formats = program_formats(source)
    host_texts = {os.strerror(code) for code in range(1, 134)}
    bad = []
    checked = 0
    for page in PAGES:
        for number, text in quotes(os.path.join(source, page)):
            checked += 1
            if not printed(text, formats, host_texts):
                bad.append("%s:%d: %s" % (page, number, text.replace(PLACEHOLDER, "<arg>")))
    if checked < 20:
        bad.append("only %d quoted messages found: the pages' markup is not read right" % checked)
    for line in bad:
        print("not printed by the program: " + line)
    print("%d quoted messages checked, %d not printed" % (checked, len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
