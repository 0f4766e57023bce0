#!/usr/bin/python3
"""kelmotctl's exit statuses are one table written three times: the "Exit status:" block
of --help, the man page's EXIT STATUS section and the README's table. They must list the
same statuses, and each status must name the same commands in all three, so that a status
added or given another meaning in one place cannot go unnoticed in the others.

    exit_status_tables.py KELMOTCTL MAN_PAGE README
"""

import re
import subprocess
import sys

COMMANDS = ("search", "state", "ensure", "backup", "apply", "diff", "rollout")
STATUS = re.compile(r"^(\d+|N)$")


def help_table(program):
    text = subprocess.run([program, "--help"], check=True, capture_output=True,
                          text=True).stdout
    block = text.split("\nExit status:\n", 1)[1].split("\n\n", 1)[0]
    table = {}
    status = None
    for line in block.splitlines():
        match = re.match(r"^  (\d+|N) +(.*)$", line)
        if match:
            status = match.group(1)
            table[status] = match.group(2)
        elif status is not None:
            table[status] += " " + line.strip()
    return table


def man_table(path):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    section = source.split("\n.SH EXIT STATUS\n", 1)[1].split("\n.SH ", 1)[0]
    table = {}
    status = None
    lines = section.splitlines()
    for at, line in enumerate(lines):
        previous = lines[at - 1] if at else ""
        if previous == ".TP" and re.match(r"^\.[BI] ", line):
            status = line[3:].strip()
            table[status] = ""
        elif line.startswith(".PP") or line.startswith(".SH"):
            status = None
        elif status is not None and line != ".TP":
            text = re.sub(r"^\.[A-Z]+ ?", "", line)
            text = text.replace("\\(dq", '"').replace("\\-", "-")
            table[status] += " " + text
    return table


def readme_table(path):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    section = source.split("\n### Exit statuses\n", 1)[1].split("\n#", 1)[0]
    table = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 2 and STATUS.match(cells[0]):
            table[cells[0]] = cells[1].replace("`", "")
    return table


def commands(text):
    """The command names a status's text gives, leaving out quoted messages ("refusing to
    write the backup ...") and "desired state", where the word is no command."""
    text = re.sub(r'"[^"]*"', " ", text)
    text = re.sub(r"desired[ -]state", " ", text)
    return {c for c in COMMANDS if re.search(r"(?<![\w-])%s(?![\w-])" % c, text)}


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    tables = {"kelmotctl --help": help_table(argv[1]), argv[2]: man_table(argv[2]),
              argv[3]: readme_table(argv[3])}
    faults = []
    for name, table in tables.items():
        if len(table) < 5:
            faults.append("%s: found only %d exit statuses; is the table still there?"
                          % (name, len(table)))
    reference_name = "kelmotctl --help"
    reference = tables[reference_name]
    for name, table in tables.items():
        if name == reference_name:
            continue
        for status in sorted(set(reference) ^ set(table), key=str):
            where = name if status in table else reference_name
            faults.append("status %s is listed only in %s" % (status, where))
        for status in sorted(set(reference) & set(table), key=str):
            ours, theirs = commands(reference[status]), commands(table[status])
            if ours != theirs:
                faults.append("status %s names %s in %s but %s in %s" % (
                    status, ", ".join(sorted(ours)) or "no command", reference_name,
                    ", ".join(sorted(theirs)) or "no command", name))
    for fault in faults:
        print("FAIL " + fault)
    if faults:
        return 1
    print("ok   the %d exit statuses agree in --help, %s and %s" % (len(reference), argv[2],
                                                                    argv[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
