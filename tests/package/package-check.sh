#!/usr/bin/env bash
# Builds the Debian package from an already built tree, checks it the way the archive
# would (lintian, the control fields, the files it holds, the hardening of both programs),
# unpacks it into a scratch root and runs the unpacked Tovask from there.
#
# Usage: package-check.sh <CPackConfig.cmake> <the C++ compiler the tree was built with>
set -euo pipefail

config=$1
compiler=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tovask-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "package-check: $*" >&2; exit 1; }

cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
packages=("$work"/out/tovask_*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || fail "expected one tovask_*.deb, found: ${packages[*]}"
deb=${packages[0]}
[[ -z $(find "$work/out" -maxdepth 1 -name '*.ddeb') ]] || fail "a debug-symbol package was made"

# lintian refuses errors and the notes of a program built or stripped unlike Debian's own;
# other warnings and notes are printed for the log.
lintian --display-info --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors"; }
cat "$work/lintian.log"
for tag in hardening-no-bindnow hardening-no-fortify-functions binary-has-unneeded-section; do
    grep -Eq ": $tag( |$)" "$work/lintian.log" && fail "lintian notes $tag"
done

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == tovask ]] || fail "package name is $(field Package)"
depends=$(field Depends)
grep -Eq '(^|, )fonts-inter(,|$| )' <<<"$depends" || fail "Depends lacks fonts-inter: $depends"
grep -Eq '(^|, )libqt6widgets6( |,|$)' <<<"$depends" || fail "Depends lacks the Qt libraries: $depends"
grep -Eq '(^|, )at-spi2-core(,|$| )' <<<"$(field Recommends)" || fail "Recommends lacks at-spi2-core"
grep -Eq '(^|, )qt6-gtk-platformtheme(,|$| )' <<<"$(field Recommends)" || fail "Recommends lacks qt6-gtk-platformtheme"

# Every dependency names a real package: on this machine, which runs the tree the package
# was made from, each one is installed in a version that satisfies it.
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
    first=${entry%%|*}
    read -r name relation version <<<"${first//[()]/ }"
    installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || fail "dependency $name is not a package on this system"
    if [[ -n ${relation:-} ]]; then
        dpkg --compare-versions "$installed" "$relation" "$version" || fail "$name $installed does not satisfy $relation $version"
    fi
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/Tovask usr/bin/tovask-capture \
    usr/share/applications/app.tovask.Tovask.desktop usr/share/metainfo/app.tovask.Tovask.metainfo.xml \
    usr/share/doc/tovask/copyright usr/share/doc/tovask/changelog.gz usr/share/doc/tovask/README.md \
    usr/share/doc/tovask/permissions.md usr/share/man/man1/Tovask.1.gz usr/share/man/man1/tovask-capture.1.gz \
    usr/share/icons/hicolor/scalable/apps/app.tovask.Tovask-symbolic.svg; do
    [[ -s $root/$file ]] || fail "$file is missing from the package"
done
for size in 16 24 32 48 64 128 256 512; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/app.tovask.Tovask.png
    [[ -s $icon ]] || fail "the ${size}px icon is missing"
done
for program in Tovask tovask-capture; do
    sections=$(readelf --sections --wide "$root/usr/bin/$program")
    grep -Eq '\.(symtab|debug_info|comment)' <<<"$sections" && fail "$program is not stripped"
done

# Both programs pass every hardening check but two that can fail whatever the build does.
# A program carries the control-flow protection mark only when every object linked into it
# does, the C library's start files included; where they lack it no program linked here
# has it. A program whose every fortifiable call writes into memory of a size known only
# at run time (tovask-capture copies into vectors) has nothing that fortify could check.
cf_marked_start_files() {
    local file
    for file in Scrt1.o crti.o crtn.o; do
        readelf --notes "$("$compiler" -print-file-name="$file")" | grep -q 'x86 feature: IBT, SHSTK' || return 1
    done
}
waived=()
cf_marked_start_files || waived+=(--nocfprotection)
hardening-check "${waived[@]}" "$root/usr/bin/Tovask" || fail "Tovask is not hardened"
hardening-check "${waived[@]}" --nofortify "$root/usr/bin/tovask-capture" || fail "tovask-capture is not hardened"
desktop-file-validate "$root/usr/share/applications/app.tovask.Tovask.desktop"
grep -qx 'Exec=Tovask' "$root/usr/share/applications/app.tovask.Tovask.desktop" || fail "the desktop entry does not start Tovask"

# The unpacked program runs: its icon mode draws a 1024 × 1024 PNG.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$work" XDG_RUNTIME_DIR="$work" \
    "$root/usr/bin/Tovask" --icon "$work/icon.png" || fail "the installed Tovask --icon failed"
python3 - "$work/icon.png" <<'PYTHON' || fail "the installed Tovask drew no 1024 × 1024 PNG"
import struct, sys
data = open(sys.argv[1], 'rb').read(24)
assert data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR'
assert struct.unpack('>II', data[16:24]) == (1024, 1024)
PYTHON
echo "package-check: $(basename "$deb") is sound"
