#!/bin/sh
# Two runs of the economy gallery on one documents folder, with the sandbox store's ledger harmed in
# between: deleted (the next coin pack bought is still paid), or given an entry by hand (it pays
# nothing and is logged).
# usage: ledgerRuns.sh WITH_LISTENER ZARNICK SCRIPT CASE
set -u
listener=$1
zarnick=$2
script=$3
case=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
docs="$work/documents"
mkdir "$docs"

# run OUT [--input SCRIPT]: the gallery, headless, with a network.
run() {
  out=$1
  shift
  timeout 120 "$listener" "$zarnick" --documents "$docs" --connectivity "127.0.0.1:{port}" \
    --scene economyGallery --headless --frames 420 "$@" >"$out" 2>&1
}
fail() {
  echo "$1"
  cat "$work/second" 2>/dev/null
  exit 1
}

run "$work/first" --input "$script"
grep -q "coin button shows 1,200" "$work/first" || { cat "$work/first"; fail "the first purchase was not paid"; }
[ -f "$docs/sandboxStore.txt" ] || fail "no ledger after the first purchase"

case $case in
  deleted)
    rm "$docs/sandboxStore.txt"
    run "$work/second" --input "$script"
    grep -q "coin button shows 2,200" "$work/second" || fail "the pack bought after the ledger was deleted was not paid"
    ;;
  handEntry)
    python3 - "$docs/sandboxStore.txt" <<'PY' || fail "could not edit the ledger"
import json, sys
path = sys.argv[1]
with open(path) as f:
    envelope = json.load(f)
ledger = envelope["data"]
entry = dict(ledger["transactions"][0])
entry.update({"identifier": "sandbox.byhand", "finished": False, "consumed": False})
ledger["transactions"].append(entry)
with open(path, "w") as f:
    json.dump(envelope, f)
PY
    run "$work/second"
    grep -q "refused a ledger entry that does not check out" "$work/second" || fail "the entry added by hand was not logged"
    grep -q "coin button shows 1,200" "$work/second" || fail "the balance is not the one bought"
    if grep -q "coin button shows 2,200" "$work/second"; then fail "the entry added by hand was paid"; fi
    ;;
  *)
    fail "unknown case $case"
    ;;
esac
