#!/bin/sh
# Runs the game headless on a documents folder (or screenshot path) that is wrong in one way, and
# checks the exit status and the line it prints.
# usage: documentsRun.sh ZARNICK CASE
set -u
zarnick=$1
case=$2
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
docs="$work/documents"
tab=$(printf '\t')

run() {
  timeout 60 "$zarnick" --headless --frames 2 "$@" >"$work/out" 2>&1
  echo $? >"$work/rc"
}
# expect STATUS FRAGMENT: the run ended with STATUS and printed FRAGMENT.
expect() {
  rc=$(cat "$work/rc")
  if [ "$rc" != "$1" ]; then
    echo "exit status $rc, expected $1"
    cat "$work/out"
    exit 1
  fi
  if ! grep -qF -- "$2" "$work/out"; then
    echo "missing line: $2"
    cat "$work/out"
    exit 1
  fi
}
fail() {
  echo "$1"
  exit 1
}

case $case in
  file)
    echo "a file" >"$work/file"
    run --documents "$work/file"
    expect 1 "the documents folder \"$work/file\" cannot be used: it is not a folder"
    ;;
  underFile)
    echo "a file" >"$work/file"
    run --documents "$work/file/documents"
    expect 1 "cannot be used: a file stands in its path"
    ;;
  readOnly)
    mkdir "$docs"
    if [ "$(id -u)" != 0 ]; then
      chmod 555 "$docs"
      run --documents "$docs"
    elif unshare --user --map-root-user --mount true 2>/dev/null; then
      # Root writes anywhere; a read-only mount in a namespace of its own is read-only for root too.
      unshare --user --map-root-user --mount sh -c \
        'mount -t tmpfs -o ro none "$1" && exec timeout 60 "$2" --headless --frames 2 --documents "$1"' \
        sh "$docs" "$zarnick" >"$work/out" 2>&1
      echo $? >"$work/rc"
    else
      echo "no way to make a read-only folder here"
      exit 77
    fi
    expect 1 "cannot be used: a file cannot be created there"
    ;;
  proc)
    run --documents /proc
    expect 1 "the documents folder \"/proc\" cannot be used"
    ;;
  devNull)
    run --documents /dev/null
    expect 1 "the documents folder \"/dev/null\" cannot be used: it is not a folder"
    ;;
  empty)
    run --documents ""
    expect 2 "--documents needs a folder"
    ;;
  inUse)
    mkdir "$docs"
    "$zarnick" --headless --frames 3600 --documents "$docs" >"$work/first" 2>&1 &
    first=$!
    tries=0
    until grep -q "Application started" "$work/first" 2>/dev/null; do
      tries=$((tries + 1))
      [ $tries -lt 300 ] || { kill $first; fail "the first instance did not start"; }
      sleep 0.1
    done
    run --documents "$docs"
    kill $first
    wait $first
    expect 1 "the documents folder \"$docs\" is in use: another instance of the game is using it"
    ;;
  folderForFile)
    mkdir -p "$docs/stats.txt"
    run --documents "$docs"
    expect 0 "STORAGE:${tab}could not read${tab}stats.txt${tab}a folder, not a file"
    [ -d "$docs/stats.txt" ] || fail "the folder in place of stats.txt was replaced"
    ;;
  fifo)
    mkdir "$docs"
    mkfifo "$docs/version.txt"
    run --documents "$docs"
    expect 0 "STORAGE:${tab}could not read${tab}version.txt${tab}not a regular file"
    [ -p "$docs/version.txt" ] || fail "the FIFO in place of version.txt was replaced"
    ;;
  damaged)
    mkdir "$docs"
    printf 'garbage' >"$docs/version.txt"
    run --documents "$docs"
    expect 0 "damaged file kept as version.txt.damaged"
    [ "$(cat "$docs/version.txt.damaged")" = garbage ] || fail "the damaged copy differs"
    ;;
  screenshotFull)
    run --documents "$docs" --screenshot /dev/full
    expect 1 "could not write the screenshot /dev/full"
    ;;
  screenshotMissingFolder)
    run --documents "$docs" --screenshot "$work/missing/shot.png"
    expect 1 "could not write the screenshot $work/missing/shot.png"
    ;;
  screenshotEmpty)
    run --documents "$docs" --screenshot ""
    expect 2 "--screenshot needs a file name"
    ;;
  *)
    fail "unknown case $case"
    ;;
esac
