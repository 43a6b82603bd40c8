#!/bin/sh
# processes_left.sh PIDFILE: fails, naming them, when any process listed in
# PIDFILE (one id a line) still runs. A zombie has ended; it only waits for
# a parent to collect it. An empty or missing file is a failure too: the
# fixture did not run.
[ -s "$1" ] || { echo "no process ids in $1"; exit 1; }
sleep 0.2
left=0
for pid in $(cat "$1"); do
    state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)
    if [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]; then
        echo "process $pid still runs (state $state)"
        left=1
    fi
done
[ $left -eq 0 ] && echo "none of $(wc -l < "$1") processes left"
exit $left
