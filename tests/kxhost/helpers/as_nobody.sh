#!/bin/sh
# as_nobody.sh COMMAND...: runs COMMAND as the user nobody (group nogroup,
# no other groups), so that the rules of permissions apply though the
# tests run as root, whom they do not bind. Without root it cannot change
# user and fails: the rows that use it set up files of another user.
if [ "$(id -u)" -ne 0 ]; then
    echo "as_nobody.sh: needs root, to run as nobody" >&2
    exit 125
fi
exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
