#!/usr/bin/env bash
# check_package.sh BUILD_DIR: builds Fenmora's .deb with CPack, unpacks it with dpkg -x and checks its layout
# and its dependencies, and that Debian's own checker (lintian) finds no error in it.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log"
  exit 1
}
deb=$(ls "$scratch"/out/fenmora_*.deb)
dpkg -x "$deb" "$scratch/root"

status=0
for file in \
  usr/bin/fenmora \
  usr/share/doc/fenmora/copyright \
  usr/share/doc/fenmora/changelog.gz \
  usr/share/man/man1/fenmora.1.gz \
  usr/share/applications/org.fenmora.Fenmora.desktop \
  usr/share/metainfo/org.fenmora.Fenmora.metainfo.xml \
  usr/share/icons/hicolor/32x32/apps/org.fenmora.Fenmora.png \
  usr/share/icons/hicolor/256x256/apps/org.fenmora.Fenmora.png \
  usr/share/icons/hicolor/scalable/apps/org.fenmora.Fenmora.svg; do
  if [ ! -s "$scratch/root/$file" ]; then
    echo "missing from the package: /$file"
    status=1
  fi
done
[ -x "$scratch/root/usr/bin/fenmora" ] || { echo "/usr/bin/fenmora is not executable"; status=1; }
identify -format '%wx%h\n' "$scratch/root/usr/share/icons/hicolor/32x32/apps/org.fenmora.Fenmora.png" | grep -qx 32x32 ||
  { echo "the 32x32 icon is not 32 x 32"; status=1; }

# The manual page renders without a warning.
warnings=$(zcat "$scratch/root/usr/share/man/man1/fenmora.1.gz" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || { echo "the manual page has faults: $warnings"; status=1; }

# "Open With" in a file manager hands the chosen file to the program.
grep -qx 'Exec=fenmora %f' "$scratch/root/usr/share/applications/org.fenmora.Fenmora.desktop" ||
  { echo "the desktop entry does not pass the file it is opened with"; status=1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libheif1 liblcms2-2 qt6-qpa-plugins; do
  if ! grep -q "\b$needed\b" <<<"$depends"; then
    echo "the package does not depend on $needed"
    status=1
  fi
done
# Each library package once (dpkg-shlibdeps and the package's own list must not both name one).
for once in libheif1 liblcms2-2; do
  count=$(tr ',' '\n' <<<"$depends" | grep -c "^ *$once\b" || true)
  [ "$count" = 1 ] || { echo "the package names $once $count times"; status=1; }
done
# libheif and its decoders are opened on the first HEIF photo, never at the program's start.
if objdump -p "$scratch/root/usr/bin/fenmora" | grep -E 'NEEDED +lib(heif|de265|x265|aom|dav1d)'; then
  echo "the program is linked with libheif or one of its decoders"
  status=1
fi
# One mail address: the package's maintainer is the copyright file's contact.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
contact=$(sed -n 's/^Upstream-Contact: //p' "$scratch/root/usr/share/doc/fenmora/copyright")
[ "$maintainer" = "$contact" ] || { echo "the maintainer '$maintainer' is not the contact '$contact'"; status=1; }
[ -n "$(dpkg-deb -f "$deb" Homepage)" ] || { echo "the package has no Homepage"; status=1; }
# Errors fail the test; warnings and notes are shown. Lintian warns when it runs as root, which a test
# machine may: that line is left out.
if ! lintian_report=$(lintian --fail-on error "$deb" 2>&1); then
  echo "lintian finds errors in the package:"
  status=1
fi
grep -v 'running with root privileges' <<<"$lintian_report" || true
exit $status
