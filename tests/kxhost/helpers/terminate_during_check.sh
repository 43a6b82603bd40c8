#!/bin/bash
# terminate_during_check.sh SIGNAL STATUS PIDFILE COUNT KXHOST ARGS...:
# starts kxhost, waits until the check child and the processes its module
# started, COUNT in all, have noted their process ids in PIDFILE, sends
# SIGNAL to kxhost, and fails unless kxhost ends by
# that signal (exit status STATUS, 128 + its number) and leaves no process
# of the check behind.
signal=$1 expected=$2 pidfile=$3 count=$4
shift 4
rm -f "$pidfile"
# A background command starts with SIGINT ignored unless it is restored.
(trap - INT; KX_FIXTURE_PID_FILE=$pidfile exec "$@" > /dev/null) &
kxhost=$!
i=0
noted() { [ -s "$pidfile" ] && [ "$(wc -l < "$pidfile")" -ge "$count" ]; }
# Polls for the event itself, up to 50 s (a loaded machine starts a check
# slowly; the record's own limit is above that).
while ! noted && [ $i -lt 1000 ]; do sleep 0.05; i=$((i + 1)); done
noted || { echo "the check never started"; kill -KILL $kxhost; exit 1; }
kill -"$signal" $kxhost
wait $kxhost
status=$?
[ $status -eq $expected ] || { echo "kxhost ended with $status, expected $expected (SIG$signal)"; exit 1; }
# Once kxhost has been reaped, its exit has sent every signal it was going
# to send (its SIGKILL to the check's group, or the kernel's death signal
# to its children): whatever is left is judged at once, no pause.
exec sh "$(dirname "$0")/processes_left.sh" "$pidfile"
