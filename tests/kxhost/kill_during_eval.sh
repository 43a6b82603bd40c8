#!/bin/bash
# kill_during_eval.sh PIDFILE KXHOST ARGS...: starts kxhost (eval, waiting
# on an input that does not end), waits until a process the plug-in started
# has noted its id in PIDFILE, kills kxhost with SIGKILL, and fails unless
# no process of the plug-in's is left.
pidfile=$1
shift
rm -f "$pidfile"
# The input stays open (and holds none of the caller's output) for a minute.
KX_FIXTURE_PID_FILE=$pidfile "$@" < <(exec 2> /dev/null; sleep 60 > /dev/null) > /dev/null 2>&1 &
kxhost=$!
i=0
while ! [ -s "$pidfile" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
[ -s "$pidfile" ] || { echo "the plug-in never started its process"; kill -KILL $kxhost; exit 1; }
kill -KILL $kxhost
wait $kxhost
exec "$(dirname "$0")/processes_left.sh" "$pidfile"
