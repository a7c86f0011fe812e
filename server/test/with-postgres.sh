#!/usr/bin/env bash
# Runs a command against a private PostgreSQL server from Debian's postgresql package: a new cluster in a
# temporary directory, on a free loopback port, whose maintenance database's URL is in QUILLMERE_TEST_POSTGRES.
# The server is stopped and the directory removed afterwards, whatever the command's outcome.
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ]; then
  echo "with-postgres: PostgreSQL is not installed (bash scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# As root the cluster runs as another account, which must reach its directory: /tmp, whatever TMPDIR says.
dir=$(mktemp -d "$( [ "$(id -u)" -eq 0 ] && echo /tmp || echo "${TMPDIR:-/tmp}")/quillmere-pg.XXXXXX")
# PostgreSQL refuses to run as root; as root, the cluster belongs to the postgres account the package made.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  id -u "$owner" >/dev/null 2>&1 || owner=nobody
  chown "$owner" "$dir"
  as_owner=(setpriv --reuid="$owner" --regid="$(id -g "$owner")" --clear-groups --)
fi

stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM

port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
"${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres --auth=trust --encoding=UTF8 --no-locale >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# Durability is of no use to a cluster thrown away after the run; the tests' servers each keep a pool open.
options="-k $dir -p $port -c listen_addresses=127.0.0.1 -c max_connections=300 -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
"${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$options" start >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }

QUILLMERE_TEST_POSTGRES="postgresql://postgres@127.0.0.1:$port/postgres" "$@"
