#!/bin/bash
# kill_during_eval.sh PIDFILE KXHOST ARGS...: starts kxhost (eval, waiting
# on an input that does not end), waits until a process the plug-in started
# has noted its id in PIDFILE, kills kxhost with SIGKILL, and fails unless
# no process of the plug-in's is left.
pidfile=$1
shift
rm -f "$pidfile"
# Waits up to SECONDS for the child PID to end (a zombie has ended), else
# ends it and fails naming it: a kxhost that does not end fails here, not
# by the record's own time limit.
wait_at_most() {
    local pid=$1 seconds=$2 what=$3 i=0 state
    while [ $i -lt $((seconds * 20)) ]; do
        state=$(sed 's/.*) //' /proc/$pid/stat 2> /dev/null | cut -c1)
        if [ -z "$state" ] || [ "$state" = Z ]; then
            wait $pid
            return
        fi
        sleep 0.05
        i=$((i + 1))
    done
    echo "$what (process $pid) did not end within $seconds s; ended it"
    kill -KILL $pid
    wait $pid
    exit 1
}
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
wait_at_most $kxhost 30 "kxhost after SIGKILL" 2> /dev/null
exec 3>&-
exec "$(dirname "$0")/processes_left.sh" "$pidfile"
