#!/bin/sh
# The game binary, headless on a fresh documents folder with the backend option: it logs in while
# loading (the profile names the backend user and the backend holds a session for it), and no file
# of the documents folder holds that session's token as it stands.
# usage: gameLogin.sh ZARNICK STATE SERVER_CONFIG
set -u
zarnick=$1
state=$2
config=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
docs="$work/documents"
mkdir "$docs"
url=$(cat "$state/url")

if ! SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 "$zarnick" --headless --frames 240 \
  --documents "$docs" --backend "$url" >"$work/out" 2>&1; then
  echo "the game failed"; cat "$work/out"; exit 1
fi

user=$(python3 - "$docs/userInfo.txt" <<'PY'
import base64, json, sys
envelope = json.load(open(sys.argv[1]))
profile = json.loads(base64.b64decode(envelope["data"]))
print(profile.get("parse_current_userObjectId", ""))
PY
)
if [ -z "$user" ]; then
  echo "the profile names no backend user"; cat "$work/out"; exit 1
fi

app=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["appId"])' "$config")
master=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["masterKey"])' "$config")
where="{\"user\":{\"__type\":\"Pointer\",\"className\":\"_User\",\"objectId\":\"$user\"}}"
tokens=$(curl -fsS -G "$url/1/sessions" -H "X-Parse-Application-Id: $app" -H "X-Parse-Master-Key: $master" \
  --data-urlencode "where=$where" |
  python3 -c 'import json,sys; [print(s["sessionToken"]) for s in json.load(sys.stdin)["results"]]')
if [ -z "$tokens" ]; then
  echo "the backend holds no session for $user"; exit 1
fi
for token in $tokens; do
  if grep -rqF -- "$token" "$docs"; then
    echo "a saved file holds the session token as it stands:"; grep -rlF -- "$token" "$docs"; exit 1
  fi
done
if [ "$(stat -c %a "$docs/userSecrets.txt")" != "600" ]; then
  echo "userSecrets.txt is not owner-only"; exit 1
fi
echo "logged in as $user; no readable token"
