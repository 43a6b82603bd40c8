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
wait_at_most $kxhost 30 "kxhost after SIG$signal"
status=$?
[ $status -eq $expected ] || { echo "kxhost ended with $status, expected $expected (SIG$signal)"; exit 1; }
# Once kxhost has been reaped, its exit has sent every signal it was going
# to send (its SIGKILL to the check's group, or the kernel's death signal
# to its children): whatever is left is judged at once, no pause.
exec sh "$(dirname "$0")/processes_left.sh" "$pidfile"
