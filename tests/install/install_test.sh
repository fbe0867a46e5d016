#!/usr/bin/env bash
# install_test.sh CMAKE CPACK BUILD_DIR VERSION
# `cmake --install` into a temporary prefix: the tree holds exactly the
# programs, the browser helper, the menu entry, its icons, the AppStream file,
# the manual pages and each package's changelog and copyright; the desktop,
# AppStream and manual page checkers accept them; the installed daybook-cli
# runs, keeps its files in the user's folders and links no browser or desktop
# library.  Then the Debian packages, made twice from the same build: byte for
# byte the same, each holding its part of the tree with its dependencies,
# hardened programs, and nothing lintian warns about.
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4
id=io.github.daybook.Daybook

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install failed"; }

# Each package's files; together the whole tree, so a stray file (a test
# program, the stand-in) shows here.
window_files=(
  bin/daybook
  libexec/daybook/daybook-sms
  share/applications/$id.desktop
  share/doc/daybook/changelog.gz
  share/doc/daybook/copyright
  share/icons/hicolor/scalable/apps/daybook.svg
  share/man/man1/daybook.1.gz
  share/man/ko/man1/daybook.1.gz
  share/metainfo/$id.metainfo.xml
)
for size in 16 32 48 64 128 256; do
  window_files+=("share/icons/hicolor/${size}x${size}/apps/daybook.png")
done
cli_files=(
  bin/daybook-cli
  share/doc/daybook-cli/changelog.gz
  share/doc/daybook-cli/copyright
  share/man/man1/daybook-cli.1.gz
  share/man/ko/man1/daybook-cli.1.gz
)
tree_of() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
diff <(printf '%s\n' "${window_files[@]}" "${cli_files[@]}" | sort) <(tree_of "$prefix") ||
  fail "installed files differ from the lists above (< expected, > installed)"
for program in bin/daybook bin/daybook-cli libexec/daybook/daybook-sms; do
  [[ -x $prefix/$program ]] || fail "$program is not executable"
  if readelf -S "$prefix/$program" | grep -qF '.comment'; then fail "$program keeps its .comment section"; fi
done

# Each icon is the size its folder says (width and height of the PNG header).
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/daybook.png
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ $w == "$size" && $h == "$size" ]] || fail "$icon is ${w}x${h}"
done

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
for line in "Exec=daybook" "Icon=daybook" "Name=Daybook" "Name[ko]=데이북" \
            "Categories=Office;Calendar;" "StartupWMClass=daybook"; do
  grep -qxF "$line" "$desktop" || fail "$desktop lacks $line"
done

metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable is not $id.desktop"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "no release $version in $metainfo"

# The manual pages format without a warning, and the tool's pages name every
# command that `daybook-cli help` lists.
for page in "$prefix"/share/man/man1/*.gz "$prefix"/share/man/ko/man1/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man cannot format $page"
  [[ -z $warnings ]] || fail "$page: $warnings"
done

# The installed tool runs from its new place.
export HOME=$tmp/home XDG_DATA_HOME=$tmp/home/data XDG_CACHE_HOME=$tmp/home/cache
unset DAYBOOK_HOME DAYBOOK_CACHE
"$prefix/bin/daybook-cli" help >"$tmp/help" || fail "installed daybook-cli help failed"
grep -q "folders" "$tmp/help" || fail "daybook-cli help does not list its commands"
for page in "$prefix"/share/man/man1/daybook-cli.1.gz "$prefix"/share/man/ko/man1/daybook-cli.1.gz; do
  for command in $(awk 'NR > 1 {print $1}' "$tmp/help"); do
    zcat "$page" | grep -qxF ".B ${command//-/\\-}" || fail "$page does not describe $command"
  done
done

# The command-line tool links only what the logic libraries link.
ldd "$prefix/bin/daybook-cli" >"$tmp/ldd" || fail "ldd daybook-cli failed"
if grep -E 'libQt6(WebEngine[A-Za-z]*|Widgets|Gui)\.so' "$tmp/ldd"; then
  fail "daybook-cli links a browser or desktop library"
fi

# Even with a daybook.ini beside it, an installed program keeps its files in
# the user's data folder.
printf '[Login]\r\n' >"$prefix/bin/daybook.ini"
"$prefix/bin/daybook-cli" folders >"$tmp/folders"
grep -qxF "program $XDG_DATA_HOME/daybook/" "$tmp/folders" || { cat "$tmp/folders"; fail "wrong program folder"; }
grep -qxF "cache $XDG_CACHE_HOME/daybook/google/" "$tmp/folders" || { cat "$tmp/folders"; fail "wrong cache folder"; }

# The packages of scripts/package, made twice in the temporary folder from
# the same build: the same bytes both times.
for run in 1 2; do
  "$cpack" --config "$build/CPackConfig.cmake" -B "$tmp/package$run" >"$tmp/cpack$run.log" 2>&1 ||
    { cat "$tmp/cpack$run.log"; fail "cpack failed"; }
done
arch=$(dpkg --print-architecture)
for package in daybook daybook-cli; do
  deb=$tmp/package1/${package}_${version}_$arch.deb
  [[ -f $deb ]] || fail "no $(basename "$deb")"
  cmp "$deb" "$tmp/package2/$(basename "$deb")" || fail "two packagings of the same build differ: $(basename "$deb")"
done
window_deb=$tmp/package1/daybook_${version}_$arch.deb
cli_deb=$tmp/package1/daybook-cli_${version}_$arch.deb

# Contents and dependencies.
check_package() {
  local deb=$1 needs=$2 lacks=$3
  shift 3
  local depends
  depends="$(dpkg-deb -f "$deb" Depends), "
  for lib in $needs; do
    [[ $depends == *"$lib "* || $depends == *"$lib,"* ]] || fail "$(basename "$deb"): Depends lacks $lib: $depends"
  done
  for lib in $lacks; do
    [[ $depends != *"$lib"* ]] || fail "$(basename "$deb"): Depends has $lib: $depends"
  done
  rm -rf "$tmp/unpacked"
  dpkg -x "$deb" "$tmp/unpacked"
  diff <(printf 'usr/%s\n' "$@" | sort) <(tree_of "$tmp/unpacked") ||
    fail "$(basename "$deb") holds other files (< expected, > packaged)"
}
check_package "$window_deb" "libqt6widgets6 libqt6webenginecore6 ca-certificates" "" "${window_files[@]}"
check_package "$cli_deb" "libcurl4 libssl3 ca-certificates" "libqt6" "${cli_files[@]}"
[[ $(dpkg-deb -f "$window_deb" Maintainer) == "$(dpkg-deb -f "$cli_deb" Maintainer)" ]] || fail "the maintainers differ"

# Debian's hardening (fortified functions, stack protector, PIE, -z relro
# -z now) in every packaged program, and no error or warning from lintian.
# Control-flow protection is not asked for: Debian 12's C library start files
# carry no CET note, so no program linked there has one (Debian's own curl
# neither).
dpkg -x "$window_deb" "$tmp/programs"
dpkg -x "$cli_deb" "$tmp/programs"
for program in usr/bin/daybook usr/bin/daybook-cli usr/libexec/daybook/daybook-sms; do
  hardening-check --nocfprotection "$tmp/programs/$program" >"$tmp/hardening" || { cat "$tmp/hardening"; fail "$program is not hardened"; }
done
lintian --fail-on error,warning "$window_deb" "$cli_deb" >"$tmp/lintian" 2>&1 || { cat "$tmp/lintian"; fail "lintian"; }
echo "install_test: $prefix, $(basename "$window_deb") and $(basename "$cli_deb") checked"
