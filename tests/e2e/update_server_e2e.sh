#!/usr/bin/env bash
# Publishes a small build tree, serves it with scripts/update-server on
# 127.0.0.1:80 and fetches it back over HTTP. Needs a network namespace of its
# own (tests/e2e/run_isolated) so that port 80 is free.
set -euo pipefail
source_dir=${SKIFF_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
build_dir=${SKIFF_BUILD_DIR:-$source_dir/build}
server=$source_dir/scripts/update-server
base=http://127.0.0.1/downloads/skiff_v3

work=$(mktemp -d)
cleanup() {
  "$server" stop "$work/server tree" >/dev/null 2>&1 || true
  "$server" stop "$work/other" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$work/builds" "$work/other" "$work/bad\$name"
head -c 3000000 /dev/urandom >"$work/builds/skiff_v2"
printf 'one' >"$work/builds/skiff_v1"
"$build_dir/tools/skiff_publish" "$work/builds" "$work/server tree" >/dev/null

if "$server" start "$work/bad\$name" 2>"$work/err"; then
  fail "a tree nginx cannot serve from was started"
fi
grep -q 'cannot serve from' "$work/err" || fail "no clear message for an unusable tree: $(cat "$work/err")"

"$server" start "$work/server tree"
"$server" start "$work/server tree" | grep -q "already serving" || fail "a second start did not find the running server"
if "$server" start "$work/other" 2>"$work/err"; then
  fail "a second server started on a taken port"
fi
grep -q "port 80" "$work/err" || fail "no clear message for a taken port: $(cat "$work/err")"

curl -sSf -o "$work/got" "$base/skiff_v2" || fail "build not served"
cmp -s "$work/got" "$work/builds/skiff_v2" || fail "served build differs"

curl -sSf -D "$work/headers" -o "$work/manifest.gz" "$base/manifest_linux64_executables.txt.gz" || fail "manifest not served"
grep -qi '^Content-Length: ' "$work/headers" || fail "no Content-Length for the manifest"
grep -qi '^Content-Encoding' "$work/headers" && fail "the manifest was served with a content coding"
gzip -dc "$work/manifest.gz" >"$work/manifest.txt" || fail "manifest is not gzip"
hash=$(sha256sum <"$work/builds/skiff_v2" | cut -c1-64)
[ "$(sed -n 6p "$work/manifest.txt")" = "$hash    3000000 skiff_v2" ] || fail "first manifest line: $(sed -n 6p "$work/manifest.txt")"

# Behind a cache: the manifest and its signature are revalidated on every
# request, builds named per version are kept for good.
header() { sed -n "s/^$1: *//Ip" "$2" | tr -d '\r'; }
[ "$(header Cache-Control "$work/headers")" = no-cache ] || fail "manifest Cache-Control: $(header Cache-Control "$work/headers")"
etag=$(header ETag "$work/headers")
[ -n "$etag" ] || fail "no ETag for the manifest"
status=$(curl -s -o /dev/null -w '%{http_code}' -H "If-None-Match: $etag" "$base/manifest_linux64_executables.txt.gz")
[ "$status" = 304 ] || fail "revalidating the unchanged manifest gave status $status"
printf 'signature' >"$work/server tree/downloads/skiff_v3/manifest_linux64_executables.txt.gz.minisig"
curl -sSf -D "$work/headers" -o /dev/null "$base/manifest_linux64_executables.txt.gz.minisig" || fail "signature not served"
[ "$(header Cache-Control "$work/headers")" = no-cache ] || fail "signature Cache-Control: $(header Cache-Control "$work/headers")"
curl -sSf -D "$work/headers" -o /dev/null "$base/skiff_v2" || fail "build not served"
[ "$(header Cache-Control "$work/headers")" = "public, max-age=31536000, immutable" ] ||
  fail "build Cache-Control: $(header Cache-Control "$work/headers")"

status=$(curl -s -o /dev/null -w '%{http_code}' "$base/missing")
[ "$status" = 404 ] || fail "missing file gave status $status"

"$server" stop "$work/server tree"
if curl -s -o /dev/null "$base/skiff_v1"; then
  fail "still serving after stop"
fi
"$server" stop "$work/server tree" | grep -q "not serving" || fail "a second stop did not find the server gone"
echo "update server end to end: ok"
