#!/usr/bin/env bash
# The Debian package as a laboratory receives it: built the Debian way by
# scripts/package (lintian may warn, never err), unpacked with dpkg-deb -x
# into a root of its own, and the packaged program started from there,
# offscreen, on a fresh labsim file:
#   1. --check: every check that can pass on a build machine passes; the
#      ones that cannot (no display, no USB cameras) say so;
#   2. a login: the password typed into the password dialog, the rack
#      screen shown (a Qt plugin of the tests drives the program from inside).
# The unpacked program finds its pictures through an "images" link beside
# its settings file, as it does in a run folder.
#
#   package_test.sh SOURCE_DIR WORK_DIR LABSIM ODBC_DIR DRIVER_PLUGINS [SANITIZER_RUNTIME]
#
# ODBC_DIR holds the odbcinst.ini that registers the labsim driver.
# SANITIZER_RUNTIME is preloaded into the packaged program, which is not
# built with the sanitizers, when the labsim driver and the plugin are.
# WORK_DIR is emptied first and kept afterwards (the package, its build log).
set -uo pipefail
source=$1
work=$2
labsim=$3
odbc=$4
plugins=$5
preload=${6:-}

export QT_QPA_PLATFORM=offscreen
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"

# -- build and lintian ------------------------------------------------------
# Cheaper than a release build, the same program: no debug information and
# no debug symbol package.
SECONDS=0
if ! DEB_BUILD_OPTIONS="nocheck noddebs parallel=$(nproc)" DEB_CXXFLAGS_APPEND=-g0 \
     bash "$source/scripts/package" --out "$work/deb" > "$work/package.log" 2>&1; then
  tail -n 80 "$work/package.log"
  echo "FAIL: scripts/package failed (log: $work/package.log)"
  exit 1
fi
echo "package built and checked by lintian in ${SECONDS} s"
# What lintian found (errors already failed the build above).
grep -E '^[EW]: ' "$work/package.log" || echo "lintian: no errors, no warnings"

debs=("$work"/deb/screening-station_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: expected one screening-station_*.deb in $work/deb, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}

# -- what the package holds -------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x $deb"; exit 1; }
program=$root/usr/bin/screening-station
converter=$root/usr/lib/screening-station/convert
images=$root/usr/share/screening-station/images
for file in "$program" "$converter" "$root/usr/lib/screening-station/screening-station-kiosk"; do
  [ -x "$file" ] || fail "${file#"$root"} is missing or not executable"
done
for file in "$images/splash.jpg" "$images/keyboard.jpg" "$root/etc/screening-station/station.ini"; do
  [ -s "$file" ] || fail "${file#"$root"} is missing or empty"
done
# The settings file keeps the database password: no one but root and the
# station's group may read it, and an upgrade keeps the laboratory's edits.
contents=$(dpkg-deb -c "$deb")
grep -q '^-rw-r----- root/root .* \./etc/screening-station/station\.ini$' <<< "$contents" ||
  fail "station.ini is not root's with mode 0640 in the package: $(grep station.ini <<< "$contents")"
grep -qx '/etc/screening-station/station.ini' <<< "$(dpkg-deb -I "$deb" conffiles 2>/dev/null)" ||
  fail "station.ini is not a conffile"
[ "$failures" -eq 0 ] || exit 1

# -- a station folder on a fresh labsim file ---------------------------------
station=$work/station
mkdir -p "$station/share"
# A password the check must never print, unlike any word of a path.
password=Pkg-Secret-47
"$labsim" seed "$station/lab.db" station "$password" || { echo "FAIL: labsim seed"; exit 1; }
printf '[LABSIM_PACKAGE]\nDriver=labsim\nDatabase=%s\n' "$station/lab.db" > "$station/odbc.ini"
ln -s "$images" "$station/images"

# The package's own settings file with this folder's values.
settings=$station/station.ini
cp "$root/etc/screening-station/station.ini" "$settings"
set_value() { # key value
  grep -q "^$1=" "$settings" || { echo "FAIL: the package's station.ini has no $1="; exit 1; }
  local value=${2//|/\\|}
  sed -i "s|^$1=.*|$1=$value|" "$settings"
}
set_value dsn LABSIM_PACKAGE
set_value user station
set_value password "$password"
set_value share "$station/share/"
set_value converter "$converter"
# The labsim driver of a sanitized build needs its runtime preloaded, and Qt
# Multimedia's GStreamer start hangs under that runtime: drawn pictures here,
# the USB cameras checked apart below.
set_value backend synthetic

run_station() { # log, arguments...
  local log=$1
  shift
  local env=(ODBCSYSINI="$odbc" ODBCINI="$station/odbc.ini")
  [ -n "$preload" ] && env+=(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0)
  (cd "$station" && env "${env[@]}" timeout 180 "$program" "$@") > "$log" 2>&1
}
expect_lines() { # log, what, lines...
  local log=$1 what=$2
  shift 2
  for line in "$@"; do
    grep -qF -- "$line" "$log" || fail "$what did not say: $line"
  done
}

# -- 1. --check on labsim, every check that can pass here ---------------------
run_station "$work/check.log" --check --config "$settings"
status=$?
echo "--- screening-station --check (labsim, synthetic cameras):"
cat "$work/check.log"
expect_lines "$work/check.log" --check "[ ok ] settings: $settings" "[ ok ] pictures: $station/images/" \
  "[ ok ] database: connected" "[ ok ] image share: " "[ ok ] converter: $converter" "[ ok ] cameras: " \
  "[FAIL] display: started without a display" "1 check failed."
[ "$status" -eq 1 ] || fail "--check ended with $status, expected 1 (no display here)"
grep -qF -- "$password" "$work/check.log" && fail "--check printed the database password"

# The USB cameras as the package's settings choose them, without the
# preload (the data source the package names is not registered here). They
# pass only where two cameras are plugged in.
shipped_dsn=$(grep '^dsn=' "$root/etc/screening-station/station.ini")
sed -e 's/^backend=.*/backend=qt/' -e "s/^dsn=.*/$shipped_dsn/" "$settings" > "$station/usb.ini"
(cd "$station" && env ODBCSYSINI="$odbc" ODBCINI="$station/odbc.ini" timeout 60 "$program" --check --config "$station/usb.ini") \
  > "$work/check_usb.log" 2>&1
echo "--- screening-station --check (USB cameras):"
cat "$work/check_usb.log"
grep -qE '^\[(FAIL| ok )\] cameras: ' "$work/check_usb.log" || fail "--check with USB cameras has no cameras line"
grep -qE '^\[FAIL\] cameras: .*(not found|no video inputs)' "$work/check_usb.log" &&
  echo "(no USB cameras on this machine: the cameras line fails, as it must)"

# -- 2. a login to the rack screen -------------------------------------------
# A screen of the station's display size.
printf '{ "screens": [ { "name": "station", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }\n' \
  > "$work/screen.json"
QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" QT_PLUGIN_PATH="$plugins" \
  QT_QPA_GENERIC_PLUGINS=stationlogindriver STATION_DRIVER_PASSWORD=anna1001 \
  run_station "$work/login.log" --config "$settings"
status=$?
echo "--- screening-station driven through a login:"
cat "$work/login.log"
grep -q '^driver: started' "$work/login.log" || fail "the login driver plugin was not loaded (QT_DEBUG_PLUGINS=1 says why)"
grep -q '^driver: rack screen shown' "$work/login.log" || fail "the rack screen was not shown after the login"
[ "$status" -eq 0 ] || fail "the station ended with $status after the login"

[ "$failures" -eq 0 ] && echo "package: built, lintian-clean of errors, unpacked, checked and logged in"
[ "$failures" -eq 0 ]
