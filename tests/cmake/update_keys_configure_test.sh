#!/usr/bin/env bash
# The configure step turns SKIFF_UPDATE_KEYS into the launcher's key source,
# and stops with a message naming the fault for a file it cannot use.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
keys=$here/../keys
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

reader() { cmake -DKEYS="$1" -DOUTPUT="$work/keys.cpp" -P "$here/update_keys_source.cmake" >"$work/out" 2>&1; }

accepts() { # what, file, text the generated source must hold
  if ! reader "$2"; then
    echo "FAIL $1: refused: $(cat "$work/out")"; failures=$((failures + 1)); return
  fi
  grep -qF -- "$3" "$work/keys.cpp" || { echo "FAIL $1: source lacks $3"; failures=$((failures + 1)); return; }
  echo "ok   $1"
}

refuses() { # what, file, words the message must hold
  if reader "$2"; then
    echo "FAIL $1: accepted"; failures=$((failures + 1)); return
  fi
  # CMake wraps its messages: compare with the line breaks made spaces.
  tr '\n' ' ' <"$work/out" | tr -s ' ' | grep -qF -- "$3" || { echo "FAIL $1: message lacks '$3': $(cat "$work/out")"; failures=$((failures + 1)); return; }
  echo "ok   $1"
}

first_key=$(sed -n 2p "$keys/trusted.pub")
second_key=$(sed -n 4p "$keys/trusted.pub")
printf 'untrusted comment: a\r\n%s\r\n' "$first_key" >"$work/crlf.pub"
printf 'untrusted comment: a\n' >"$work/no_key.pub"
printf 'untrusted comment: a\n%s\n' "${first_key%?}" >"$work/short.pub"
printf 'untrusted comment: a\n%sA\n' "$first_key" >"$work/long.pub"
printf '%s\n' "$first_key" >"$work/no_comment.pub"
printf 'untrusted comment: a\n%s\nstray words\n' "$first_key" >"$work/stray.pub"
: >"$work/empty.pub"

accepts "two concatenated keys" "$keys/trusted.pub" "$second_key"
accepts "CR LF line ends" "$work/crlf.pub" "$first_key\\n"
accepts "no keys: unsigned" "" 'skiff_update_keys_text[] = "";'
refuses "missing file" "$work/missing.pub" "no such file"
refuses "comment without its key" "$work/no_key.pub" "has no key after it"
refuses "key line one character short" "$work/short.pub" "56 characters"
refuses "key line one character long" "$work/long.pub" "56 characters"
refuses "key without its comment" "$work/no_comment.pub" "expected an \"untrusted comment:\" line"
refuses "stray text after a key" "$work/stray.pub" "stray words"
refuses "empty file" "$work/empty.pub" "holds no minisign public key"
refuses "a secret key instead" "$keys/trusted.key" "not a minisign public key line"

echo "$((11 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
