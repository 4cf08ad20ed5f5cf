#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster on the loopback address, runs a
# command with TENWICK_TEST_DATABASE pointing at it, and removes the cluster
# afterwards (also when the command fails or is interrupted).
#   tools/test-postgres.sh [--durable] COMMAND [ARGS...]
# The tests' server skips the disk's syncs (fsync, synchronous_commit and
# full-page writes off), which the tests do not need. --durable starts it as a
# real server runs, every commit synced: for the benchmarks that compare the
# engines.
# Needs Debian's postgresql package. initdb refuses to run as root, so as root
# the cluster belongs to the postgres system user.
set -euo pipefail

sync_options="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
if [ "${1:-}" = --durable ]; then
  sync_options="-c fsync=on -c synchronous_commit=on -c full_page_writes=on"
  shift
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL server binaries not found (package postgresql)" >&2
  exit 2
fi

as_owner=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  as_owner=(runuser -u postgres --)
fi

cluster=$(mktemp -d /tmp/tenwick-pg.XXXXXX)
chown "$owner" "$cluster"
chmod 700 "$cluster"

cleanup() {
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$cluster/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$cluster"
}
trap cleanup EXIT INT TERM

"${as_owner[@]}" "$bindir/initdb" -D "$cluster/data" --auth=trust --username=tenwick --encoding=UTF8 \
  --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 || { cat "$cluster/initdb.log" >&2; exit 2; }
# The server on a free port of the loopback address: a random one, another
# when it is taken.
started=""
for _ in {1..10}; do
  port=$((20000 + RANDOM % 40000))
  if "${as_owner[@]}" "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 start \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$cluster $sync_options \
        -c max_connections=200" >/dev/null; then
    started=yes
    break
  fi
done
[ -n "$started" ] || { cat "$cluster/server.log" >&2; exit 2; }
"${as_owner[@]}" "$bindir/createdb" -h 127.0.0.1 -p "$port" -U tenwick tenwick_test

export TENWICK_TEST_DATABASE="postgresql://tenwick@127.0.0.1:$port/tenwick_test"
# The directory of the server's socket, for the tests of a workstation on the
# server's own machine.
export TENWICK_TEST_SOCKET_DIR="$cluster"
export PATH="$bindir:$PATH"
status=0
"$@" || status=$?
exit $status
