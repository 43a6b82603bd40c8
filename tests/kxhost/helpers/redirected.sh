#!/bin/sh
# redirected.sh STREAM FILE COMMAND...: runs COMMAND with its standard
# output (STREAM stdout) or standard error (stderr) appended to FILE, for
# rows whose command is several words (a Windows program through Wine).
stream=$1 file=$2
shift 2
case $stream in
    stdout) exec "$@" >> "$file" ;;
    stderr) exec "$@" 2>> "$file" ;;
    *) echo "redirected.sh: STREAM is stdout or stderr, not $stream" >&2; exit 2 ;;
esac
