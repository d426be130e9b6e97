#!/usr/bin/env bash
# Builds the two Debian packages from the build folder, checks them with
# lintian (no error, no warning) and desktop-file-validate, installs them into
# a private dpkg root, runs the installed programs, and removes them again.
set -euo pipefail
source_dir=${SKIFF_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
build_dir=${SKIFF_BUILD_DIR:-$source_dir/build}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
launcher_deb=$(ls "$work"/out/skiff-launcher_*.deb)
publish_deb=$(ls "$work"/out/skiff-publish_*.deb)
[ -f "$launcher_deb" ] && [ -f "$publish_deb" ] || fail "packages: $(ls "$work/out")"

# Who gets what: players never receive the studio's publisher.
dpkg-deb -c "$launcher_deb" | awk '{print $6}' >"$work/launcher.files"
dpkg-deb -c "$publish_deb" | awk '{print $6}' >"$work/publish.files"
for file in ./usr/bin/skiff_launcher ./usr/share/applications/skiff_launcher.desktop \
  ./usr/share/icons/hicolor/128x128/apps/skiff_launcher.png ./usr/share/man/man1/skiff_launcher.1.gz \
  ./usr/share/doc/skiff-launcher/changelog.gz ./usr/share/doc/skiff-launcher/copyright; do
  grep -qx "$file" "$work/launcher.files" || fail "skiff-launcher lacks $file"
done
for file in ./usr/bin/skiff_publish ./usr/share/man/man1/skiff_publish.1.gz \
  ./usr/share/doc/skiff-publish/changelog.gz ./usr/share/doc/skiff-publish/copyright; do
  grep -qx "$file" "$work/publish.files" || fail "skiff-publish lacks $file"
done
grep -q skiff_publish "$work/launcher.files" && fail "skiff-launcher carries the publisher"
grep -q skiff_launcher "$work/publish.files" && fail "skiff-publish carries the launcher"

# lintian warns on its standard error about running as root, as CI does.
if ! lintian --fail-on error,warning "$launcher_deb" "$publish_deb" >"$work/lintian.log" 2>"$work/lintian.err"; then
  fail "lintian: $(cat "$work/lintian.log" "$work/lintian.err")"
fi
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reported errors or warnings"

dpkg-deb -x "$launcher_deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/skiff_launcher.desktop" >"$work/desktop.log" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/desktop.log")"

# A private dpkg database: the installation touches nothing outside $work.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$root" --force-not-root --force-depends --log=/dev/null "$@"; }
dpkg_root -i "$launcher_deb" "$publish_deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
[ "$(dpkg_root -s skiff-launcher | sed -n 's/^Status: //p')" = "install ok installed" ] || fail "skiff-launcher not installed"
[ "$(dpkg_root -s skiff-publish | sed -n 's/^Status: //p')" = "install ok installed" ] || fail "skiff-publish not installed"

mkdir "$work/home"
version=$(HOME=$work/home "$root/usr/bin/skiff_launcher" --version)
[ "$version" = "skiff_launcher 1.096-g64-rc5" ] || fail "installed launcher says '$version'"
"$root/usr/bin/skiff_publish" --help | grep -q '^usage: skiff_publish' || fail "installed publisher gives no usage"
man -l "$root/usr/share/man/man1/skiff_publish.1.gz" 2>&1 | grep -q 'verify SERVER_DIR' ||
  fail "the publisher's manual page does not render"

dpkg_root -r skiff-launcher skiff-publish >"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
left=$(find "$root" -type f ! -path "$root/var/*")
[ -z "$left" ] || fail "files left after removal: $left"
echo "Debian packages end to end: ok"
