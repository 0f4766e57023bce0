#!/usr/bin/env bash
# The man page renders at 80 columns without a single groff warning.
set -u
page=$1
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
status=$?
if [ $status -ne 0 ] || [ -n "$warnings" ]; then
    echo "FAIL $page (status $status)"
    echo "$warnings"
    exit 1
fi
echo "ok   $page renders without warnings"
