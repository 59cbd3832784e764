#!/usr/bin/env bash
# The Debian package as a laboratory receives it: built the Debian way by
# scripts/package (lintian may warn, never err), unpacked with dpkg-deb -x
# into a root of its own, and the packaged program started from there,
# offscreen, on a fresh labsim file:
#   1. --check: every check that can pass on a build machine passes; the
#      ones that cannot (no display, no USB cameras) say so;
#   2. a login: the password typed into the password dialog, the rack
#      screen shown (a Qt plugin of the tests drives the program from inside);
#   3. the station's record where a system program keeps its state, and the
#      settings file closed to an account outside its group;
#   4. --check's word on a FreeTDS server whose encryption does not match:
#      labsim serve with and without TLS, certificates made here;
#   5. the kiosk: the packaged kiosk start under cage with its headless
#      backend, the station full screen, a stop that ends both with status
#      0; the unit's start limit stops a crash loop.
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
  "[ ok ] record: $station (writable, " "[ ok ] database: connected" "[ ok ] image share: " "[ ok ] converter: $converter" "[ ok ] cameras: " \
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

# The account the kiosk and a technician's desktop run as: never root (cage
# refuses root), "nobody" when this test runs as root.
as_account=()
if [ "$(id -u)" -eq 0 ]; then
  as_account=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
for_account() { # folder...: readable and writable for that account
  [ ${#as_account[@]} -eq 0 ] || chown -R nobody:nogroup "$@"
}

# -- 3. the record's folder, and a settings file closed to the account --------
# Started outside a run folder, the station keeps its record in the
# account's XDG state folder (~/.local/state/screening-station).
desktop=$work/desktop
mkdir -p "$desktop/home"
cp "$settings" "$desktop/station.ini"
chmod 0644 "$desktop/station.ini"
for_account "$desktop/home"
(cd / && "${as_account[@]}" env -i PATH=/usr/bin:/bin HOME="$desktop/home" \
   "$program" --check --config "$desktop/station.ini") > "$work/check_desktop.log" 2>&1
echo "--- screening-station --check started from / (desktop account):"
grep -E '^\[(FAIL| ok )\] (settings|record)' "$work/check_desktop.log"
expect_lines "$work/check_desktop.log" "--check of a desktop account" \
  "[ ok ] record: $desktop/home/.local/state/screening-station (writable, "
[ -d "$desktop/home/.local/state/screening-station" ] || fail "the XDG state folder was not made"

# The settings file closed to the account: told as a matter of permission,
# naming the file's group.
closed=$work/closed
mkdir -p "$closed"
cp "$settings" "$closed/station.ini"
if [ ${#as_account[@]} -gt 0 ]; then
  chmod 0640 "$closed/station.ini"   # root's, group root: nobody may not read it
else
  chmod 0000 "$closed/station.ini"
fi
(cd / && "${as_account[@]}" env -i PATH=/usr/bin:/bin HOME=/ "$program" --check --config "$closed/station.ini") \
  > "$work/check_closed.log" 2>&1
status=$?
echo "--- screening-station --check with the settings closed to the account:"
cat "$work/check_closed.log"
group=$(stat -c %G "$closed/station.ini")
expect_lines "$work/check_closed.log" "--check of a closed settings file" "a matter of permission" \
  "members of the group $group" "sudo adduser "
[ "$status" -eq 2 ] || fail "--check with closed settings ended with $status, expected 2"

# -- 4. --check on a FreeTDS server whose encryption does not match ----------
tls=$work/tls
mkdir -p "$tls"
make_certificate() { # name, subjectAltName
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj "/CN=$1" \
    -addext "subjectAltName=$2" -addext "basicConstraints=critical,CA:TRUE" \
    -keyout "$tls/$1.key" -out "$tls/$1.crt" 2>/dev/null || fail "openssl could not make the certificate $1"
}
# The server's certificate names localhost only, not its address.
make_certificate localhost "DNS:localhost"
make_certificate stranger "DNS:localhost"
freetds_driver=$(ls /usr/lib/*/odbc/libtdsodbc.so 2>/dev/null | head -n 1)
[ -n "$freetds_driver" ] || fail "FreeTDS's ODBC driver (tdsodbc) is not installed"
server_log=$tls/serve.log
"$labsim" serve "$station/lab.db" --listen 127.0.0.1:0 --tls "$tls/localhost.crt" "$tls/localhost.key" > "$tls/serve.out" 2> "$server_log" &
server_pid=$!
"$labsim" serve "$station/lab.db" --listen 127.0.0.1:0 > "$tls/plain.out" 2>> "$server_log" &
plain_pid=$!
port_of() { # output file: the port the server said it listens on
  local tries=100 port=""
  while [ -z "$port" ] && [ "$tries" -gt 0 ]; do
    port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$1" | head -n 1 | cut -d: -f2)
    [ -n "$port" ] || sleep 0.1
    tries=$((tries - 1))
  done
  echo "$port"
}
tls_port=$(port_of "$tls/serve.out")
plain_port=$(port_of "$tls/plain.out")
printf '[FreeTDS]\nDriver=%s\n' "$freetds_driver" > "$tls/odbcinst.ini"
printf '[LABSQL]\nDriver=FreeTDS\nServername=labsql\nDatabase=lab\n' > "$tls/odbc.ini"
sed -e 's/^dsn=.*/dsn=LABSQL/' "$settings" > "$tls/station.ini"
tls_case() { # what, host, port, freetds.conf lines, expected second line of the database failure
  printf '[global]\n\ttds version = 7.4\n[labsql]\n\thost = %s\n\tport = %s\n%b' "$2" "$3" "$4" > "$tls/freetds.conf"
  (cd "$tls" && env ODBCSYSINI="$tls" ODBCINI="$tls/odbc.ini" FREETDSCONF="$tls/freetds.conf" timeout 60 \
     "$program" --check --config "$tls/station.ini") > "$tls/check.log" 2>&1
  # The database line and the lines indented under it.
  awk '/^\[(FAIL| ok )\] database:/ { on = 1; print; next } on && /^       / { print; next } { on = 0 }' \
    "$tls/check.log" > "$tls/database.log"
  echo "--- screening-station --check, $1:"
  cat "$tls/database.log"
  grep -q '^\[FAIL\] database: cannot connect' "$tls/database.log" || fail "--check, $1, connected"
  grep -qF -- "       $5" "$tls/database.log" || fail "--check, $1, did not say under its database line: $5"
}
if [ -n "$tls_port" ] && [ -n "$plain_port" ]; then
  tls_case "ca file of another authority" 127.0.0.1 "$tls_port" "\tencryption = require\n\tca file = $tls/stranger.crt\n" \
    "certificate not trusted by $tls/stranger.crt ("
  tls_case "certificate for another name" 127.0.0.1 "$tls_port" "\tencryption = require\n\tca file = $tls/localhost.crt\n" \
    "certificate is for localhost, not 127.0.0.1"
  tls_case "encryption off, the server requires it" 127.0.0.1 "$tls_port" "\tencryption = off\n" \
    "the server requires encryption (freetds.conf says encryption = off)"
  tls_case "the server does not encrypt" 127.0.0.1 "$plain_port" "\tencryption = require\n\tca file = $tls/localhost.crt\n" \
    "the server does not encrypt (freetds.conf says encryption = require)"
  # Debian's odbcinst.ini entry for FreeTDS has no Threading=0: said.
  grep -qF "[warn] database driver: the driver entry [FreeTDS] of odbcinst.ini" "$tls/check.log" ||
    fail "--check did not warn of the FreeTDS entry without Threading=0"
else
  fail "labsim serve did not start (log: $server_log)"
fi
kill "$server_pid" "$plain_pid" 2>/dev/null
wait "$server_pid" "$plain_pid" 2>/dev/null

# -- 5. the kiosk under cage ----------------------------------------------------
unit=$root/lib/systemd/system/screening-station-kiosk.service
# The unit as systemd reads it (the kiosk start and the man page are not
# installed here: the unpacked start stands in, the man page is not looked
# up). Any word from systemd is a fault of the unit.
sed "s|^ExecStart=/usr/|ExecStart=$root/usr/|" "$unit" > "$work/screening-station-kiosk.service"
verified=$(systemd-analyze verify --man=no "$work/screening-station-kiosk.service" 2>&1) ||
  fail "systemd-analyze verify failed: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify said: $verified"
# A station that fails at once is started again every RestartSec: the start
# limit must be reached (StartLimitBurst starts within StartLimitIntervalSec),
# or the unit would restart it for ever. (No systemd runs here: the numbers
# are what systemd counts with.)
unit_value() { sed -n "s/^$1=//p" "$unit" | tail -n 1; }
interval=$(unit_value StartLimitIntervalSec) burst=$(unit_value StartLimitBurst) restart=$(unit_value RestartSec)
echo "kiosk unit: Restart=$(unit_value Restart) RestartSec=$restart StartLimitBurst=$burst StartLimitIntervalSec=$interval"
if [ -z "$interval" ] || [ -z "$burst" ] || [ -z "$restart" ] || [ $((burst * restart)) -ge "$interval" ]; then
  fail "a crash loop never reaches the kiosk unit's start limit"
fi
for line in KillMode=mixed StateDirectory=screening-station; do
  grep -qx "$line" "$unit" || fail "the kiosk unit lacks $line"
done

# The packaged kiosk start under cage's headless backend, as the kiosk
# account: the station starts (native Wayland where qt6-wayland is), its
# login window covers the screen, a stop ends the station and then cage,
# with status 0, and the record is in the unit's state folder.
kiosk=$work/kiosk
mkdir -p "$kiosk/run" "$kiosk/state" "$kiosk/home"
cp "$settings" "$kiosk/station.ini"
chmod 0644 "$kiosk/station.ini"
ln -s "$images" "$kiosk/images"
chmod 0700 "$kiosk/run" "$kiosk/state"
for_account "$kiosk/run" "$kiosk/state" "$kiosk/home"
# The packaged program with the tests' plugin, which reports the window.
{
  echo '#!/bin/sh'
  printf 'exec env %s QT_PLUGIN_PATH=%s QT_QPA_GENERIC_PLUGINS=stationlogindriver STATION_DRIVER_MODE=window STATION_DRIVER_SECONDS=30 %s "$@"\n' \
    "${preload:+LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0}" "$plugins" "$program"
} > "$kiosk/station"
chmod 0755 "$kiosk/station"
kiosk_tools=yes
for tool in cage Xwayland; do
  command -v "$tool" > /dev/null || { fail "$tool is not installed (scripts/deps installs it)"; kiosk_tools=""; }
done
if [ -n "$kiosk_tools" ]; then
  (cd "$kiosk/home" && exec setsid "${as_account[@]}" env -i PATH=/usr/bin:/bin HOME="$kiosk/home" \
     XDG_RUNTIME_DIR="$kiosk/run" STATE_DIRECTORY="$kiosk/state" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
     WLR_RENDERER=pixman SCREENING_STATION="$kiosk/station" \
     sh "$root/usr/lib/screening-station/screening-station-kiosk" --config "$kiosk/station.ini") > "$work/kiosk.log" 2>&1 &
  kiosk_pid=$!
  tries=900
  while ! grep -q '^driver: login window' "$work/kiosk.log" && kill -0 "$kiosk_pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  kill -TERM "$kiosk_pid" 2>/dev/null
  tries=300
  while kill -0 "$kiosk_pid" 2>/dev/null && [ "$tries" -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
  if kill -0 "$kiosk_pid" 2>/dev/null; then
    fail "the kiosk did not end within 30 s of SIGTERM"
    kill -KILL -- "-$kiosk_pid" 2>/dev/null
  fi
  wait "$kiosk_pid"
  status=$?
  # Nothing of the kiosk outlives the stop (cage, the station): its own
  # process group (setsid) is empty.
  if kill -0 -- "-$kiosk_pid" 2>/dev/null; then
    fail "processes of the kiosk outlived the stop: $(ps -o pid=,args= -g "$kiosk_pid" | tr '\n' ';')"
    kill -KILL -- "-$kiosk_pid" 2>/dev/null
  fi
  echo "--- the kiosk start under headless cage, then stopped:"
  grep -vE '^[0-9:.]+ \[(ERROR|INFO|DEBUG)\] ' "$work/kiosk.log"
  grep -qE '^driver: login window .* \(platform wayland\): full screen$' "$work/kiosk.log" ||
    fail "the station's login window was not full screen on Wayland"
  grep -qF "screening-station-kiosk: stopped: the station ended (status 0), then cage (status 0)" "$work/kiosk.log" ||
    fail "the stop did not end the station and then cage cleanly"
  [ "$status" -eq 0 ] || fail "the kiosk start ended with $status after the stop, expected 0"
  [ -s "$kiosk/state/station_work.db" ] || fail "the kiosk's record is not in the unit's state folder"
fi

[ "$failures" -eq 0 ] && echo "package: built, lintian-clean of errors, unpacked, checked and logged in"
[ "$failures" -eq 0 ]
