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
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libbrotli1 libvips42; do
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

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
