#!/bin/bash
# kill_during_eval.sh PIDFILE KXHOST ARGS...: starts kxhost (eval, waiting
# on an input that does not end), waits until a process the plug-in started
# has noted its id in PIDFILE, kills kxhost with SIGKILL, and fails unless
# no process of the plug-in's is left.
pidfile=$1
shift
rm -f "$pidfile"
# An input that stays open: a FIFO this script holds open for writing.
fifo=$(mktemp -u "${TMPDIR:-/tmp}/kx_kill_during_eval.XXXXXX")
mkfifo "$fifo" || exit 1
exec 3<> "$fifo"
KX_FIXTURE_PID_FILE=$pidfile "$@" < "$fifo" > /dev/null 2>&1 &
kxhost=$!
i=0
while ! [ -s "$pidfile" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
rm -f "$fifo"
[ -s "$pidfile" ] || { echo "the plug-in never started its process"; kill -KILL $kxhost; exit 1; }
sleep 0.2
kill -0 $kxhost 2> /dev/null || { echo "kxhost ended before it was killed"; exit 1; }
[ "$(readlink /proc/$kxhost/exe)" = "$(readlink -f "$1")" ] || { echo "process $kxhost is not kxhost"; exit 1; }
kill -KILL $kxhost
wait $kxhost 2> /dev/null
exec 3>&-
exec "$(dirname "$0")/processes_left.sh" "$pidfile"
