#!/bin/sh
# Runs kxhost ($KX_KXHOST) with its arguments where it cannot give its
# workers namespaces of their own, so that its other way of starting and
# ending them (a child in a process group, reaped by kxhost) is the one
# the rows see: in a user namespace of its own whose limit of further
# user namespaces is 0, kxhost's clone is refused (ENOSPC) as on a system
# that allows none. Where no user namespace can be made at all, kxhost is
# already in that case and runs as it is. The same process all along:
# unshare and sh exec, so signals and exit statuses are kxhost's own.
if unshare --user --map-root-user true 2>/dev/null; then
    exec unshare --user --map-root-user sh -c 'echo 0 > /proc/sys/user/max_user_namespaces && exec "$0" "$@"' "$KX_KXHOST" "$@"
fi
exec "$KX_KXHOST" "$@"
