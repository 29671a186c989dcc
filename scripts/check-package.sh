#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made: its files, the
# menu entry and AppStream data with their validators, and lintian (an error
# fails). Then installs it on this machine, runs the commands as an ordinary
# user (a lookup, an import into the user's own database, the window for a
# screenshot), and purges it, checking that nothing of it is left.
# Usage: check-package.sh [SCREEN_SHOT_TOOL]   (the tool from a GUI build;
#        without it no screenshots are taken)
set -euo pipefail
cd "$(dirname "$0")/.."
shot_tool=${1:+$(realpath "$1")}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
fail() { echo "check-package: $*" >&2; exit 1; }

deb=$(ls build/package/kestrova_*_amd64.deb)
out=build/package/check
rm -rf "$out"
mkdir -p "$out"

echo "-- Files ($deb)"
dpkg-deb -c "$deb" > "$out/files.txt"
awk '{print $6}' "$out/files.txt" | sed 's|^\./|/|' > "$out/paths.txt"
for path in /usr/lib/kestrova/Kestrova /usr/lib/kestrova/kestrova-query /usr/lib/kestrova/kestrova-import \
    /usr/lib/kestrova/data/Kestrova.db /usr/lib/kestrova/data/style.css /usr/lib/kestrova/Images/xianlu.bmp \
    /usr/lib/kestrova/Kestrova.ini /etc/kestrova/Kestrova.ini \
    /usr/bin/kestrova /usr/bin/kestrova-query /usr/bin/kestrova-import \
    /usr/share/applications/org.kestrova.Kestrova.desktop /usr/share/metainfo/org.kestrova.Kestrova.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/kestrova.png /usr/share/icons/hicolor/128x128/apps/kestrova.png \
    /usr/share/icons/hicolor/scalable/apps/kestrova.svg /usr/share/man/man1/kestrova.1.gz \
    /usr/share/man/man1/kestrova-query.1.gz /usr/share/man/man1/kestrova-import.1.gz \
    /usr/share/man/zh_CN/man1/kestrova.1.gz /usr/share/man/zh_CN/man1/kestrova-query.1.gz \
    /usr/share/man/zh_CN/man1/kestrova-import.1.gz /usr/lib/kestrova/Images/en/xianlu.bmp \
    /usr/share/doc/kestrova/copyright /usr/share/doc/kestrova/changelog.gz; do
  grep -qx "$path" "$out/paths.txt" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in fonts-noto-cjk libqt6webenginecore6 libqt6webenginecore6-bin libsqlite3-0; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done
if grep -qE -- '-dev( |,|$)' <<<"$depends"; then fail "Depends names a build package"; fi
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qE "(^|, )hicolor-icon-theme( |,|$)" <<<"$recommends" || fail "Recommends lacks hicolor-icon-theme"

dpkg-deb -x "$deb" "$out/tree"
if grep -qi '^\s*\[update\]' "$out/tree/etc/kestrova/Kestrova.ini"; then fail "the packaged settings have an [Update] section"; fi
desktop-file-validate "$out/tree/usr/share/applications/org.kestrova.Kestrova.desktop"
appstreamcli validate --no-net "$out/tree/usr/share/metainfo/org.kestrova.Kestrova.metainfo.xml"

echo "-- lintian"
lintian --fail-on error --display-info "$deb" | tee "$out/lintian.txt" || fail "lintian found errors"

echo "-- Install, use as an ordinary user, purge"
user=kestrova-tester
id -u "$user" >/dev/null 2>&1 || $SUDO useradd --system --no-create-home --shell /usr/sbin/nologin "$user" || true
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
purge() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq kestrova >/dev/null; }
# A failed check still takes the package off the machine.
trap 'dpkg-query -W -f="\${Status}" kestrova 2>/dev/null | grep -q " installed" && purge; $SUDO rm -rf "${home:-/nonexistent}"' EXIT
installed=$(dpkg-query -L kestrova)
program_files() { find /usr/lib/kestrova /etc/kestrova -printf '%p %s %T@ %m %u\n' | sort; }
before=$(program_files)

home=$(mktemp -d /tmp/kestrova-package-user.XXXXXX)
chmod 755 "$home"
$SUDO chown "$user" "$home"
as_user() {
  (cd "$home" && $SUDO runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" LC_ALL=C.UTF-8 "$@")
}
as_user kestrova-query 1 > "$out/query.html"
grep -q '思明区' "$out/query.html" || fail "kestrova-query 1 as $user gave no line index"
as_user kestrova-query --lang en 5 > "$out/query-en.html"
grep -q 'Stops by letter:' "$out/query-en.html" || fail "kestrova-query --lang en 5 as $user gave no English stop index"

# A city of the user's own: the tiny feed of the README's example.
feed="$home/feed"
as_user mkdir "$feed"
as_user sh -c "cd $feed &&
  printf 'agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,https://rt.example,Europe/Berlin\n' > agency.txt &&
  printf 'stop_id,stop_name,stop_lat,stop_lon\nA,Alder Road,52.000,13.000\nB,Birch Lane,52.010,13.000\n' > stops.txt &&
  printf 'route_id,agency_id,route_short_name,route_long_name,route_type\nR1,RT,1,Alder Road - Birch Lane,3\n' > routes.txt &&
  printf 'route_id,service_id,trip_id,direction_id\nR1,WK,t1,0\nR1,WK,t2,1\n' > trips.txt &&
  printf 'trip_id,arrival_time,departure_time,stop_id,stop_sequence\nt1,08:00:00,08:00:00,A,1\nt1,08:04:00,08:04:00,B,2\nt2,09:00:00,09:00:00,B,1\nt2,09:04:00,09:04:00,A,2\n' > stop_times.txt"
as_user kestrova-import "$feed" --province Lowland --city Riverton > "$out/import.txt"
grep -qx "Database: $home/.local/share/kestrova/Kestrova.db" "$out/import.txt" || fail "the import did not go to the user's database"
as_user kestrova-query --city 441 3 Line=1 | grep -q 'Birch Lane' || fail "the imported city cannot be looked up"
as_user kestrova-query --city 420 1 | grep -q '思明区' || fail "the shipped cities went missing from the user's database"

if [ -n "$shot_tool" ]; then
  shots=build/package/screenshots
  mkdir -p "$shots"
  QT_QPA_PLATFORM=offscreen "$shot_tool" entry /usr/share/applications/org.kestrova.Kestrova.desktop "$shots/menu-entry.png"
  # The installed program as the user starts it from the menu, on its own virtual display.
  as_user xvfb-run -a -s "-screen 0 1024x768x24" sh -c \
    "kestrova & sleep 1; $shot_tool screen $home/window.png 12000; kill \$!; wait \$!" || true
  [ -s "$home/window.png" ] || fail "no screenshot of the installed program"
  # Ended by a signal, the program quits as usual and takes its page folder along.
  ! ls -d "$home"/.cache/kestrova/kestrova-pages-* >/dev/null 2>&1 || fail "the program left its page folder behind"
  cp "$home/window.png" "$shots/installed-window.png"
  echo "Screenshots: $shots/"
fi
# The program folder took nothing from its user.
[ "$(program_files)" = "$before" ] || fail "the user's run changed the program's files"

purge
$SUDO rm -rf "$home"
if dpkg-query -W kestrova >/dev/null 2>&1 && [ "$(dpkg-query -W -f='${Status}' kestrova)" != "unknown ok not-installed" ]; then
  fail "kestrova is still known to dpkg: $(dpkg-query -W -f='${Status}' kestrova)"
fi
left=""
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    # Folders that other packages own too stay.
    [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    left+=" $path"
  fi
done <<<"$installed"
[ -z "$left" ] || fail "left behind after purge:$left"
echo "Package checked: files, validators, lintian, install, use as $user, purge"
