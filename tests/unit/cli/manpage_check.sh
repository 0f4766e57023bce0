#!/usr/bin/env bash
# The man page renders at 80 columns without a single groff warning and, when the
# program is given, documents every long option its --help lists.
#   manpage_check.sh PAGE [PROGRAM]
set -u
page=$1
program=${2:-}
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
status=$?
if [ $status -ne 0 ] || [ -n "$warnings" ]; then
    echo "FAIL $page (status $status)"
    echo "$warnings"
    exit 1
fi
echo "ok   $page renders without warnings"
[ -n "$program" ] || exit 0

help=$("$program" --help) || {
    echo "FAIL $program --help exited non-zero"
    exit 1
}
options=$(printf '%s\n' "$help" | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u)
if [ -z "$options" ]; then
    echo "FAIL $program --help lists no option"
    exit 1
fi
# The source, not the rendering: groff may break a long option name at its hyphens.
# Likewise every numbered exit status the --help text lists ("  64   ..." lines under
# "Exit status:") must have its own entry under the page's EXIT STATUS.
source_text=$(sed 's/\\-/-/g' "$page")
missing=0
for option in $options; do
    if ! printf '%s\n' "$source_text" | grep -qE -- "(^|[^a-z-])${option}([^a-z-]|$)"; then
        echo "FAIL $page does not document $option"
        missing=1
    fi
done
statuses=$(printf '%s\n' "$help" | sed -n '/^Exit status:$/,/^$/p' | grep -oE '^  [0-9]+ ' | tr -d ' ')
exit_section=$(printf '%s\n' "$source_text" | sed -n '/^\.SH EXIT STATUS/,/^\.SH /p')
for status in $statuses; do
    if ! printf '%s\n' "$exit_section" | grep -qx "\.B $status"; then
        echo "FAIL $page does not document exit status $status"
        missing=1
    fi
done
[ $missing -eq 0 ] || exit 1
echo "ok   $page documents all $(printf '%s\n' "$options" | wc -l) options of $(basename "$program") --help"
[ -z "$statuses" ] || echo "ok   $page documents its $(printf '%s\n' "$statuses" | wc -l) exit statuses"
