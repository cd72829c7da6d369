#!/usr/bin/env bash
# Builds the .deb, installs it into a temporary root and checks what it holds.
# Usage: package_test.sh BUILD_FOLDER WORK_FOLDER
set -euo pipefail
build=$1
work=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
rm -rf "$work"
mkdir -p "$work/root"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/radix_*.deb)
[ -f "$deb" ] || fail "no package built"

root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg could not install the package"; }

for file in usr/bin/radix usr/bin/radix-tool usr/share/applications/radix.desktop \
    usr/share/mime/packages/radix-work.xml usr/share/icons/hicolor/32x32/apps/radix.png \
    usr/share/icons/hicolor/32x32/mimetypes/application-x-radix-work.png \
    usr/share/radix/tavrohelp.chm; do
    [ -f "$work/root/$file" ] || fail "the package lacks /$file"
done
[ -x "$work/root/usr/bin/radix" ] || fail "radix is not executable"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libc6 qt6-translations-l10n fonts-liberation2; do
    [[ "$depends" == *"$library"* ]] || fail "Depends does not name $library: $depends"
done
grep -q '^Categories=.*Education' "$work/root/usr/share/applications/radix.desktop" ||
    fail "the desktop entry is not in Education"
grep -q 'Проверочная работа' "$work/root/usr/share/mime/packages/radix-work.xml" ||
    fail "the work file type has no Russian name"
"$work/root/usr/bin/radix-tool" --help >/dev/null || fail "the installed radix-tool does not run"
echo "package: passed ($deb)"
