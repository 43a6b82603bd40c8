#!/bin/bash
# terminate_during_check.sh SIGNAL STATUS PIDFILE KXHOST ARGS...: starts kxhost,
# waits until a check child has started the module (it notes its process
# id in PIDFILE), sends SIGNAL to kxhost, and fails unless kxhost ends by
# that signal (exit status STATUS, 128 + its number) and leaves no process
# of the check behind.
signal=$1 expected=$2 pidfile=$3
shift 3
rm -f "$pidfile"
# A background command starts with SIGINT ignored unless it is restored.
(trap - INT; KX_FIXTURE_PID_FILE=$pidfile exec "$@" > /dev/null) &
kxhost=$!
i=0
while [ ! -s "$pidfile" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
[ -s "$pidfile" ] || { echo "the check never started"; kill -KILL $kxhost; exit 1; }
kill -"$signal" $kxhost
wait $kxhost
status=$?
[ $status -eq $expected ] || { echo "kxhost ended with $status, expected $expected (SIG$signal)"; exit 1; }
exec "$(dirname "$0")/processes_left.sh" "$pidfile"
