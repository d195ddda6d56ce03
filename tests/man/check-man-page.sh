#!/usr/bin/env bash
# Checks a manual page against its program: the options that its OPTIONS section lists are exactly
# those that PROGRAM --help lists, and man renders it without a warning.
# Usage: check-man-page.sh PROGRAM PAGE
set -euo pipefail
program=$1
page=$2

# The option names (-h, --format, ...) in the option column of the help text.
help_options() {
    "$program" --help | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' | grep -oE -- '--?[a-z][a-z-]*' | sort -u
}

# The option names in the tags (the line after each .TP) of the page's OPTIONS section.
page_options() {
    awk '/^\.SH/ { options = ($2 == "OPTIONS") } options && tag { print } { tag = options && /^\.TP/ }' "$page" |
        sed 's/\\-/-/g' | grep -oE -- '(^|[ "])--?[a-z][a-z-]*' | tr -d ' "' | sort -u
}

status=0
if ! diff <(help_options) <(page_options) >/dev/null; then
    echo "$page and $program --help list different options (< only in --help, > only in the page):" >&2
    diff <(help_options) <(page_options) >&2 || true
    status=1
fi

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    printf '%s: man warns:\n%s\n' "$page" "$warnings" >&2
    status=1
fi
exit $status
