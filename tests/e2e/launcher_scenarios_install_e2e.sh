#!/usr/bin/env bash
# Installation like a desktop program: `cmake --install` puts the launcher,
# the publisher, a desktop entry and its icon where a desktop looks for them;
# the Debian packages made by CPack hold the same files, and the launcher
# unpacked from them downloads and starts a client build that its own publisher
# published and the real nginx serves. Runs inside a private network
# namespace (port 80 of its loopback is free).
set -euo pipefail

source_dir=${SKIFF_SOURCE_DIR:?SKIFF_SOURCE_DIR names the checkout}
build_dir=${SKIFF_BUILD_DIR:?SKIFF_BUILD_DIR names the build}
work=$(mktemp -d)
xvfb_pid=
server=$work/server

cleanup() {
  bash "$source_dir/scripts/update-server" stop "$server" >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls a command every 20 ms until it succeeds or the seconds run out.
poll() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -le "$end" ] || return 1
    sleep 0.02
  done
}

installed_files=(
  bin/skiff_launcher
  bin/skiff_publish
  share/applications/skiff_launcher.desktop
  share/icons/hicolor/128x128/apps/skiff_launcher.png
)

# The four files, a runnable launcher, and a desktop entry whose program and
# icon are the ones installed beside it.
check_installed_tree() {
  local prefix=$1 file
  for file in "${installed_files[@]}"; do
    [ -f "$prefix/$file" ] || fail "$prefix/$file not installed"
  done
  [ -x "$prefix/bin/skiff_launcher" ] || fail "the installed launcher is not executable"
  local entry=$prefix/share/applications/skiff_launcher.desktop
  grep -qx '\[Desktop Entry\]' "$entry" || fail "no [Desktop Entry] group in $entry"
  grep -qx 'Type=Application' "$entry" || fail "the desktop entry is not an application"
  grep -qx 'Exec=skiff_launcher' "$entry" || fail "the desktop entry does not start skiff_launcher"
  grep -qx 'Icon=skiff_launcher' "$entry" || fail "the desktop entry does not name the installed icon"
  [ "$(identify -format '%m %wx%h' "$prefix/share/icons/hicolor/128x128/apps/skiff_launcher.png")" = "PNG 128x128" ] ||
    fail "the icon is not a 128x128 PNG"
}

echo "== cmake --install"
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
check_installed_tree "$work/prefix"

echo "== Debian package"
cpack --config "$build_dir/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/skiff-launcher_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = skiff-launcher ] || fail "package name"
dpkg-deb -f "$deb" Depends | grep -q libwxgtk3.2 || fail "the package does not depend on the toolkit"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$(ls "$work"/package/skiff-publish_*.deb)" "$work/root"
check_installed_tree "$work/root/usr"

echo "== the packaged launcher updates and starts a client"
mkdir -p "$work/builds" "$server" "$work/home"
cp "$build_dir/tools/skiff_demo_client" "$work/builds/skiff_v0001"
"$work/root/usr/bin/skiff_publish" "$work/builds" "$server" skiff_v0001 >/dev/null
bash "$source_dir/scripts/update-server" start "$server" >/dev/null
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
poll 15 grep -q . "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(tr -d '\n' <"$work/display")
poll 15 xdpyinfo >/dev/null 2>&1 || fail "Xvfb takes no clients"
status=0
HOME=$work/home timeout 60 "$work/root/usr/bin/skiff_launcher" >"$work/output" 2>&1 || status=$?
cat "$work/output"
[ "$status" = 0 ] || fail "the packaged launcher ended with status $status"
grep -qx "skiff demo client:   argument 0: 'skiff_v0001'" "$work/output" || fail "the client did not start"
cmp -s "$work/builds/skiff_v0001" "$work/home/.Quillmere/executables/skiff_v0001" || fail "the installed build differs"
echo "PASS"
