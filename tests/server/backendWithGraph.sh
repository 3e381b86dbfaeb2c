#!/bin/sh
# The backend fixture with the stand-in graph service beside it, so the backend's social login has a
# graph to check tokens with: start starts the graph (its address in STATE/graph-url) and then the
# backend told that address; stop stops the backend, then the graph. Every start begins on an empty
# database: the whole-game tests log in as the stand-in's fixed accounts, whose backend records would
# otherwise carry one run's dares and progress into the next.
# usage: backendWithGraph.sh start|stop STATE [backend options]
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
command=$1
state=$2
shift 2
mkdir -p "$state"
stop_graph() {
  if [ -f "$state/graph.pid" ]; then
    kill "$(cat "$state/graph.pid")" 2>/dev/null
    rm -f "$state/graph.pid" "$state/graph-url"
  fi
}
case "$command" in
start)
  "$root/server/backend" stop "$state" >/dev/null 2>&1
  stop_graph
  rm -rf "$state/pgdata"
  rm -f "$state/graph-url"
  setsid node "$here/fakeGraph.js" "$state/graph-url" >"$state/graph.log" 2>&1 </dev/null &
  echo $! >"$state/graph.pid"
  i=0
  while [ ! -s "$state/graph-url" ]; do
    i=$((i + 1))
    if [ "$i" -gt 100 ]; then
      echo "the graph stand-in did not start"; cat "$state/graph.log"; stop_graph; exit 1
    fi
    sleep 0.1
  done
  ZARNICK_SOCIAL_GRAPH_URL=$(head -n 1 "$state/graph-url") exec "$root/server/backend" start "$state" "$@"
  ;;
stop)
  "$root/server/backend" stop "$state" "$@"
  rc=$?
  stop_graph
  exit $rc
  ;;
*)
  echo "usage: backendWithGraph.sh start|stop STATE [options]"; exit 2
  ;;
esac
