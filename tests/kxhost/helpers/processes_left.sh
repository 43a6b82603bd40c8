#!/bin/sh
# processes_left.sh PIDFILE: fails, naming them, when any process listed in
# PIDFILE (one a line: its id, and after a blank its start time as the 22nd
# field of /proc/PID/stat gives it, so that an id reused by a later process
# is not taken for it) still runs. A zombie has ended; it only waits for
# a parent to collect it. An empty or missing file is a failure too: the
# fixture did not run.
#
# A process that has been sent SIGKILL but has not been scheduled to die
# yet (a loaded machine) counts as ended: that signal can be neither
# blocked, caught nor ignored, and the kernel marks it pending at the
# moment it is sent, in the same step as the sender's kill() or, for a
# parent's death signal, the parent's exit. So nothing here waits for the
# scheduler: what is seen is decided when the processes that should have
# sent the signal have ended, and a signal that was never sent is seen at
# once.
[ -s "$1" ] || { echo "no process ids in $1"; exit 1; }
kill_bit=256 # SIGKILL, signal 9, in /proc's masks of pending signals
left=0
while read -r pid started; do
    [ -n "$pid" ] || continue
    # An id given since to another process (ids are reused within seconds
    # on a busy machine): the one noted has ended.
    if [ -n "$started" ]; then
        now=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f20) || continue
        [ "$now" = "$started" ] || continue
    fi
    # One read: the state and the masks of one moment.
    status=$(cat "/proc/$pid/status" 2>/dev/null) || continue
    state=$(printf '%s\n' "$status" | sed -n 's/^State:[[:space:]]*\([A-Za-z]\).*/\1/p')
    case $state in '' | Z | X) continue ;; esac
    pending=0
    for mask in $(printf '%s\n' "$status" | sed -n 's/^\(ShdPnd\|SigPnd\):[[:space:]]*\([0-9a-f]*\).*/\2/p'); do
        pending=$((pending | 0x$mask))
    done
    if [ $((pending & kill_bit)) -ne 0 ]; then
        continue
    fi
    echo "process $pid still runs (state $state), and no SIGKILL is on its way to it"
    left=1
done < "$1"
[ $left -eq 0 ] && echo "none of $(wc -l < "$1") processes left"
exit $left
