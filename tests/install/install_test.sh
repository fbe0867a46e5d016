#!/usr/bin/env bash
# install_test.sh CMAKE CPACK BUILD_DIR VERSION
# `cmake --install` into a temporary prefix: the tree holds exactly the
# programs, the menu entry, its icons, the AppStream file and the screenshot;
# the desktop and AppStream validators accept them; the installed daybook-cli
# runs and keeps its files in the user's folders, not beside itself.  The
# Debian package holds the same tree under /usr, with computed dependencies.
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4
id=io.github.daybook.Daybook

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install failed"; }

# The whole tree: a stray file (a test program, the stand-in) shows here.
expected=(
  bin/daybook
  bin/daybook-cli
  share/applications/$id.desktop
  share/daybook/screenshots/main-window.png
  share/icons/hicolor/scalable/apps/daybook.svg
  share/metainfo/$id.metainfo.xml
)
for size in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/daybook.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) ||
  fail "installed files differ from the list above (< expected, > installed)"
[[ -x $prefix/bin/daybook && -x $prefix/bin/daybook-cli ]] || fail "the programs are not executable"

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

# The installed tool runs from its new place.
export HOME=$tmp/home XDG_DATA_HOME=$tmp/home/data XDG_CACHE_HOME=$tmp/home/cache
unset DAYBOOK_HOME DAYBOOK_CACHE
"$prefix/bin/daybook-cli" help >"$tmp/help" || fail "installed daybook-cli help failed"
grep -q "folders" "$tmp/help" || fail "daybook-cli help does not list its commands"

# Even with a daybook.ini beside it, an installed program keeps its files in
# the user's data folder.
printf '[Login]\r\n' >"$prefix/bin/daybook.ini"
"$prefix/bin/daybook-cli" folders >"$tmp/folders"
grep -qxF "program $XDG_DATA_HOME/daybook/" "$tmp/folders" || { cat "$tmp/folders"; fail "wrong program folder"; }
grep -qxF "cache $XDG_CACHE_HOME/daybook/google/" "$tmp/folders" || { cat "$tmp/folders"; fail "wrong cache folder"; }

# The package of scripts/package, made in the temporary folder.
"$cpack" --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(ls "$tmp"/package/daybook_"$version"_*.deb) || fail "no daybook_${version}_*.deb"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libcurl4 libssl3; do
  [[ $depends == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
done
dpkg -x "$deb" "$tmp/unpacked"
diff <(printf 'usr/%s\n' "${expected[@]}" | sort) <(cd "$tmp/unpacked" && find . -type f | sed 's|^\./||' | sort) ||
  fail "the package's files differ from the installed ones (< expected, > packaged)"
echo "install_test: $prefix and $(basename "$deb") checked"
