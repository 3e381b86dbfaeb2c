#!/bin/sh
# The backend fixture of the tests: the local backend with its graph stand-in on free loopback ports
# (STATE/url, STATE/urls, STATE/graph-url). Every start begins on an empty database: the whole-game
# tests log in as the stand-in's fixed accounts, whose backend records would otherwise carry one run's
# dares and progress into the next.
# usage: backendFixture.sh start|stop STATE [backend options]
set -u
here=$(cd "$(dirname "$0")" && pwd)
backend="$here/../../server/backend"
command=$1
state=$2
shift 2
case "$command" in
start)
  "$backend" stop "$state" >/dev/null 2>&1
  rm -rf "$state/pgdata"
  exec "$backend" start "$state" --graph-port 0 "$@"
  ;;
stop)
  exec "$backend" stop "$state" "$@"
  ;;
*)
  echo "usage: backendFixture.sh start|stop STATE [options]"; exit 2
  ;;
esac
