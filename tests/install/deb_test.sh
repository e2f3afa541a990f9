#!/usr/bin/env bash
# Builds the .deb with cpack, checks its dependencies and manual pages, unpacks
# it into a scratch root and runs the demo from the installed files.
# Usage: deb_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d /tmp/tvk_deb_XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb=$(ls "$work"/pkg/tolvek_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libpng16 libc6; do
  [[ $depends == *"$library"* ]] || fail "Depends ($depends) lacks $library"
done
dpkg-deb -x "$deb" "$work/root"
usr=$work/root/usr
for program in tvk tvkix tvksync; do
  [ -x "$usr/bin/$program" ] || fail "usr/bin/$program is not installed"
done
for page in man1/tvk.1 man1/tvkix.1 man1/tvksync.1 man5/tvk.cfg.5; do
  file=$usr/share/man/$page.gz
  if [ ! -f "$file" ]; then fail "$page is not installed"; continue; fi
  # As lintian checks manual pages: groff's warnings are errors.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
[ -f "$usr/share/applications/tolvek.desktop" ] || fail "the desktop entry is not installed"
for unit in tvksync.service tvksync.timer; do
  [ -f "$usr/lib/systemd/user/$unit" ] || fail "the systemd user unit $unit is not installed"
done
[ -f "$usr/share/doc/tolvek/README.md" ] || fail "the README is not installed"

# The demo from the installed files: its summary lines and the queue it sends.
TVK_DEMO_RUN=$work/demo DISPLAY= WAYLAND_DISPLAY= bash "$usr/share/tolvek/demo/demo.sh" >"$work/demo.log" 2>&1 ||
  { tail -n 20 "$work/demo.log"; fail "the installed demo failed"; }
grep -q '^tvksync: fetched 1 mail and 1 news; sent 0, refused 0$' "$work/demo.log" || fail "the demo fetched nothing"
grep -q '^tvksync: fetched 0 mail and 0 news; sent 3, refused 0$' "$work/demo.log" || fail "the demo sent nothing"
grep -qF "$work/root/usr/bin/tvk" "$work/demo.log" || fail "the demo did not run the installed tvk"

if [ $failures -eq 0 ]; then echo "deb test: 1 passed, 0 failed"; exit 0; fi
echo "deb test: 0 passed, 1 failed ($failures checks)"
exit 1
