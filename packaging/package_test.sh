#!/usr/bin/env bash
# Builds the .deb, lints it as Debian would, installs it into a temporary root and checks what
# it holds: the files, the desktop entry and the AppStream data as their validators see them.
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
# Every file carries the time of the last commit, so packing again later gives the same bytes
# (build.sh test also builds the whole package twice from two folders).
SOURCE_DATE_EPOCH=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null ||
    dpkg-parsechangelog -l "$(dirname "$0")/changelog" -STimestamp)
export SOURCE_DATE_EPOCH
for out in out again; do
    (cd "$build" && cpack -G DEB -B "$work/$out" >"$work/cpack.log" 2>&1) ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    [ "$out" = out ] && sleep 1.1
done
deb=$(ls "$work"/out/radix_*.deb)
[ -f "$deb" ] || fail "no package built"
cmp "$deb" "$work"/again/radix_*.deb || fail "packing the same build twice gave different bytes"

root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
# Into a root of its own, which needs no superuser: an ordinary user's test run installs too.
# dpkg wants ldconfig and start-stop-daemon on the PATH, which a user's PATH may lack.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin \
    dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg could not install the package"; }

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings"; }
lintian --pedantic -I "$deb" >"$work/lintian-pedantic.log" 2>&1 || true
grep 'hardening-' "$work/lintian-pedantic.log" >&2 && fail "lintian finds the build not hardened"

doc=usr/share/doc/radix
for file in usr/bin/radix usr/bin/radix-tool usr/share/applications/radix.desktop \
    usr/share/mime/packages/radix-work.xml usr/share/metainfo/org.example.radix.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/radix.svg \
    usr/share/icons/hicolor/32x32/mimetypes/application-x-radix-work.png \
    usr/share/man/man1/radix.1.gz usr/share/man/man1/radix-tool.1.gz \
    $doc/copyright $doc/changelog.Debian.gz usr/share/radix/tavrohelp.chm \
    usr/libexec/radix/radix-results.so; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
# The work file type has an icon of its own, not the program's, at every size.
for size in 16 22 32 48 64 128 256; do
    icons=$root/usr/share/icons/hicolor/${size}x$size
    for icon in "$icons/apps/radix.png" "$icons/mimetypes/application-x-radix-work.png"; do
        [ -f "$icon" ] || fail "no icon /${icon#"$root"/}"
        file "$icon" | grep -q "$size x $size" || fail "${icon#"$root"} is $(file -b "$icon")"
    done
    cmp -s "$icons/apps/radix.png" "$icons/mimetypes/application-x-radix-work.png" &&
        fail "the work file type shows the program's own icon at $size px"
done
for icon in apps/radix.svg mimetypes/application-x-radix-work.svg; do
    [ -f "$root/usr/share/icons/hicolor/scalable/$icon" ] || fail "no scalable $icon"
    grep -q '<text' "$root/usr/share/icons/hicolor/scalable/$icon" &&
        fail "the scalable $icon holds text, which depends on the fonts installed"
done
grep -q '<icon name="radix"' "$root/usr/share/mime/packages/radix-work.xml" &&
    fail "the work file type borrows the program's icon"
for binary in radix radix-tool; do
    [ -x "$root/usr/bin/$binary" ] || fail "$binary is not executable"
    file "$root/usr/bin/$binary" | grep -q ', stripped' || fail "$binary is not stripped"
done

# Debian's hardening, as the loader will see it: RELRO, every symbol bound at start, the stack
# protector and the fortified functions in use. (grep reads all of readelf's output: "grep -q"
# would end the pipe early, and pipefail take readelf's SIGPIPE for a failure.)
for binary in usr/bin/radix usr/bin/radix-tool usr/libexec/radix/radix-results.so; do
    elf=$root/$binary
    readelf -lW "$elf" | grep GNU_RELRO >/dev/null || fail "/$binary has no RELRO"
    readelf -dW "$elf" | grep -E 'BIND_NOW|FLAGS_1.*NOW' >/dev/null || fail "/$binary is not linked with -z now"
    readelf -W --dyn-syms "$elf" | grep '__stack_chk_fail' >/dev/null ||
        fail "/$binary is not built with the stack protector"
done
readelf -W --dyn-syms "$root/usr/bin/radix-tool" | grep '_chk@' >/dev/null ||
    fail "radix-tool is not built with _FORTIFY_SOURCE"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6charts6 libqt6printsupport6 libc6 qt6-translations-l10n \
    fonts-liberation2 libqt6svg6; do
    [[ "$depends" == *"$package"* ]] || fail "Depends does not name $package: $depends"
done

entry=$root/usr/share/applications/radix.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
for line in '^Categories=.*Education' '^MimeType=application/x-radix-work;$' '^Exec=radix %f$' \
    '^Actions=admin;results;$' '^Name\[ru\]=Администрирование$' '^Exec=radix --admin$' \
    '^Name\[ru\]=Результаты работ$' '^Exec=radix --results$'; do
    grep -q "$line" "$entry" || fail "the desktop entry has no line $line"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.radix.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "appstreamcli rejects the metainfo"; }
grep -q 'Проверочная работа' "$root/usr/share/mime/packages/radix-work.xml" ||
    fail "the work file type has no Russian name"
zcat "$root/usr/share/man/man1/radix.1.gz" | grep -qF '\-\-admin' || fail "radix.1 has no --admin"

"$root/usr/bin/radix-tool" --help >/dev/null || fail "the installed radix-tool does not run"
# Help and version need no display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/radix" --version) ||
    fail "the installed radix --version fails"
[ "$version" = "radix $(dpkg-deb -f "$deb" Version | cut -d- -f1)" ] || fail "radix --version says $version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/radix" --help |
    grep -q 'Использование' || fail "radix --help is not Russian"
echo "package: passed ($deb)"
