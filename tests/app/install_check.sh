#!/bin/sh
# install_check.sh BUILD_DIR WORK_DIR: installs the build into WORK_DIR/prefix and checks what a
# desktop expects of it, then runs the installed game from elsewhere.
set -eu
build=$1
work=$2
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

app=org.zorvane.Zorvane
for f in bin/zorvane bin/zorvane-levels \
         share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app.svg \
         share/icons/hicolor/48x48/apps/$app.png share/icons/hicolor/256x256/apps/$app.png \
         share/man/man6/zorvane.6 share/man/man8/zorvane-levels.8 \
         share/zorvane/catalogue/levels.json share/zorvane/catalogue/song_gains.tsv \
         share/zorvane/songs/frere_jacques.mid lib/systemd/system/zorvane-levels.service; do
  test -s "$prefix/$f" || { echo "not installed: $f"; exit 1; }
done
if [ -e "$prefix/share/zorvane/songs/src" ]; then
  echo "the song sources are not for players"
  exit 1
fi
desktop-file-validate "$prefix/share/applications/$app.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml"
grep -q "ExecStart=$prefix/bin/zorvane-levels " "$prefix/lib/systemd/system/zorvane-levels.service"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify --man=no "$prefix/lib/systemd/system/zorvane-levels.service"
fi
man --warnings -l "$prefix/share/man/man6/zorvane.6" >/dev/null
man --warnings -l "$prefix/share/man/man8/zorvane-levels.8" >/dev/null

# From another folder, the installed game plays a built-in song from its own prefix.
cd /
"$prefix/bin/zorvane" --verbose --data-dir "$work/data" songs >"$work/songs.txt" 2>"$work/songs.err"
grep -q "assets: $prefix/share/zorvane" "$work/songs.err" || { cat "$work/songs.err"; exit 1; }
grep -q "Frère Jacques" "$work/songs.txt"
echo "installed and checked under $prefix"
