#!/bin/bash
# Builds the Debian package from a configured and built tree and checks what it installs:
#   check-package.sh BUILD_DIR SOURCE_DIR
# The package goes to a temporary folder, so the build tree is left as it was.
set -euo pipefail

build=${1:?usage: check-package.sh BUILD_DIR SOURCE_DIR}
source=${2:?usage: check-package.sh BUILD_DIR SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
}
debs=("$work"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kobaro-line-richmenu-tool ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 0.1.13 ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Recommends)" = fonts-noto-cjk ] || fail "Recommends is '$(field Recommends)', not a Japanese face for the page"
depends=$(field Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libbrotli1 libvips42 libqrencode4; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# Contents.
dpkg-deb -c "$deb" >"$work/contents"
has() { grep -Eq "$1" "$work/contents" || fail "package lacks $2"; }
has '^-rwxr-xr-x .* \./usr/bin/kobaro-line-tool$' 'an executable usr/bin/kobaro-line-tool'
for size in 16 32 48 128 256 512 1024; do
  has " \./usr/share/icons/hicolor/${size}x${size}/apps/kobaro-line-tool\.png$" "the ${size}x${size} icon"
done
has ' \./usr/share/applications/kobaro-line-tool\.desktop$' 'the desktop entry'
has '^-rwxr-xr-x .* \./usr/lib/kobaro-line-tool/kobaro-picture-helper$' 'the picture helper program'
has '^-rw.* \./usr/lib/kobaro-line-tool/kobaro-http\.so$' 'the HTTP module'
has '^-rw.* \./usr/lib/kobaro-line-tool/web-extension/kobaro-answer-parts\.so$' 'the web process extension'
if grep -E '\./usr/lib/kobaro-line-tool/web-extension/.' "$work/contents" | grep -vq 'kobaro-answer-parts\.so$'; then
  fail "the web process extension's folder holds more than the extension"
fi
has ' \./usr/share/doc/kobaro-line-richmenu-tool/curl-registration\.md$' 'the curl guide'
has ' \./usr/share/doc/kobaro-line-richmenu-tool/copyright$' 'the copyright file'
has ' \./usr/share/doc/kobaro-line-richmenu-tool/changelog\.gz$' 'the changelog'
has ' \./usr/share/man/man1/kobaro-line-tool\.1\.gz$' 'the manual page'
has ' \./usr/share/metainfo/jp\.kobaro\.linetool\.metainfo\.xml$' 'the AppStream metainfo'
has '^-rw.* \./usr/lib/kobaro-line-tool/fonts\.conf$' "the page's font configuration"
# The modules lie where ldconfig never looks: no maintainer script has anything to do.
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
if grep -Eq '(^|/)(preinst|postinst|prerm|postrm|triggers)$' <<<"$control_files"; then
  fail "package has maintainer scripts or triggers: $control_files"
fi
if grep -Eq 'testable|/include/|\.a$' "$work/contents"; then
  fail "package holds files that only the tests need: $(grep -E 'testable|/include/|\.a$' "$work/contents")"
fi

# What the desktop entry points to is what the package installs.
dpkg-deb -x "$deb" "$work/root"
cmp -s "$work/root/usr/share/applications/kobaro-line-tool.desktop" "$source/icons/kobaro-line-tool.desktop" ||
  fail "installed desktop entry differs from icons/kobaro-line-tool.desktop"
cmp -s "$work/root/usr/share/icons/hicolor/1024x1024/apps/kobaro-line-tool.png" "$source/icons/icon.png" ||
  fail "installed 1024x1024 icon differs from icons/icon.png"
entry=$work/root/usr/share/applications/kobaro-line-tool.desktop
exec_name=$(sed -n 's/^Exec=//p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$work/root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
[ -f "$work/root/usr/share/icons/hicolor/1024x1024/apps/$icon_name.png" ] || fail "Icon=$icon_name is not an installed icon"
[ "$(head -c 4 "$work/root/usr/bin/kobaro-line-tool" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] ||
  fail "usr/bin/kobaro-line-tool is not an ELF program"

# The image libraries live only in the picture helper's process; the HTTP libraries are mapped
# only when their module is opened, never at start-up.
for library in libvips libcurl libssl libcrypto; do
  if objdump -p "$work/root/usr/bin/kobaro-line-tool" | grep -q "NEEDED.*$library"; then
    fail "usr/bin/kobaro-line-tool links $library itself"
  fi
done
objdump -p "$work/root/usr/lib/kobaro-line-tool/kobaro-picture-helper" | grep -q 'NEEDED.*libvips' ||
  fail "the picture helper does not link libvips"
objdump -p "$work/root/usr/lib/kobaro-line-tool/kobaro-http.so" | grep -q 'NEEDED.*libcurl' ||
  fail "the HTTP module does not link libcurl"

# Debian's own checks. Each must pass without a complaint: an error, a warning, or for the desktop
# entry even a hint, fails the package.
# NAME PATTERN COMMAND...: fails when the command fails or prints a line that PATTERN matches.
run_validator() {
  local name=$1 complaint=$2 output
  shift 2
  if ! output=$("$@" 2>&1) || grep -Eq "$complaint" <<<"$output"; then
    fail "$name complains:"$'\n'"$output"
  fi
}
# lintian prints errors and warnings as E: and W: lines (the package needs no override); its
# info and pedantic tags are advice only.
lintian_output=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) ||
  fail "lintian fails the package:"$'\n'"$lintian_output"
if grep -E '^[EW]: ' <<<"$lintian_output"; then fail "lintian reports errors or warnings"; fi
run_validator desktop-file-validate . desktop-file-validate "$entry"
metainfo=$work/root/usr/share/metainfo/jp.kobaro.linetool.metainfo.xml
[ -f "$metainfo" ] || fail "package lacks the AppStream metainfo"
# --strict fails on warnings and infos too; --no-net because the tests never leave the machine
# (the screenshot's address is checked for its form only).
issue='^\s*[EWIP]: '
run_validator 'appstreamcli validate' "$issue" appstreamcli validate --no-net --strict --pedantic "$metainfo"
run_validator 'appstreamcli validate-tree' "$issue" appstreamcli validate-tree --no-net --strict "$work/root"
grep -Fq '<launchable type="desktop-id">kobaro-line-tool.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch the installed desktop entry"
grep -Fq "<release version=\"$(field Version)\"" "$metainfo" ||
  fail "the metainfo has no release $(field Version)"
for lang in ja en; do
  if [ $lang = ja ]; then pattern='<summary>[^<]+</summary>'; else pattern='<summary xml:lang="en">[^<]+</summary>'; fi
  grep -Eq "$pattern" "$metainfo" || fail "the metainfo has no $lang summary"
done
grep -Eq '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"

# The documents Debian asks of every package: a machine-readable copyright file, the changelog
# of this version, and the program's manual page, all readable by their own tools.
doc=$work/root/usr/share/doc/kobaro-line-richmenu-tool
/usr/bin/python3 - "$doc/copyright" <<'PY' || fail "the copyright file is not machine-readable"
import sys
import debian.copyright
with open(sys.argv[1], encoding="utf-8") as text:
    parsed = debian.copyright.Copyright(text, strict=True)
assert parsed.header.format.startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0")
assert parsed.find_files_paragraph("usr/share/doc/kobaro-line-richmenu-tool/curl-registration.md")
PY
gzip -dc "$doc/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1) ||
  fail "the changelog does not parse: $changelog_version"
[ "$changelog_version" = "$(field Version)" ] ||
  fail "the changelog's latest entry is $changelog_version, the package $(field Version)"
manual=$work/root/usr/share/man/man1/kobaro-line-tool.1.gz
[ -f "$manual" ] || fail "package lacks the manual page"
if rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$manual" 2>"$work/man.err"); then
  [ ! -s "$work/man.err" ] || fail "man warns about the manual page: $(cat "$work/man.err")"
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS FILES; do
    grep -q "^$heading" <<<"$rendered" || fail "the rendered manual page has no $heading section"
  done
  grep -q 'Documents/KobaroLineTool' <<<"$rendered" || fail "the manual page does not name the output folder"
  grep -q "kobaro-line-richmenu-tool $(field Version)" <<<"$rendered" ||
    fail "the manual page is not of version $(field Version)"
else
  fail "man cannot render the manual page: $(cat "$work/man.err")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
