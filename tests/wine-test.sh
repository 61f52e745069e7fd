#!/bin/sh
# Runs one test program under Wine and prints its log. Under Wine, what the test library writes
# to its standard output does not reach a Unix pipe, so ctest would show nothing of a failure;
# a log file does, and is printed here.
# Usage: wine-test.sh WINE PROGRAM.exe [ARGUMENT...]
wine=$1
program=$2
shift 2
log=$(mktemp)
windows_log="Z:$(printf '%s' "$log" | tr / '\\')"
"$wine" "$program" "$@" -o "$windows_log,txt"
status=$?
cat "$log"
rm -f "$log"
exit "$status"
