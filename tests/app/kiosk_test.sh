#!/bin/sh
# The kiosk start ends with the station's own exit status whatever cage
# answers, so systemd's Restart=on-failure starts the station again after a
# crash and not after the technician's Exit. A stand-in cage runs what
# follows "--"; stand-in stations end each way.
set -u
kiosk=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat > "$work/bin/cage" <<'SH'
#!/bin/sh
# Runs the client and answers 0 whatever it did; or fails at once (no
# display to take).
[ -n "${CAGE_FAILS:-}" ] && exit 1
while [ "$1" != "--" ]; do shift; done
shift
"$@"
exit 0
SH
cat > "$work/station" <<'SH'
#!/bin/sh
echo "$*" > "$STATION_ARGS"
case "$STATION_ENDS" in
    exit) exit 0 ;;
    settings) exit 2 ;;
    crash) kill -SEGV $$ ;;
esac
SH
chmod +x "$work/bin/cage" "$work/station"

failures=0
expect() { # name, expected status, environment...
    name=$1 expected=$2
    shift 2
    env PATH="$work/bin:$PATH" SCREENING_STATION="$work/station" STATION_ARGS="$work/args" XDG_RUNTIME_DIR="$work" "$@" \
        sh "$kiosk" --config "/etc/screening station/station.ini" 2>/dev/null
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL $name: status $status, expected $expected"
        failures=$((failures + 1))
    fi
}

expect "technician's Exit" 0 STATION_ENDS=exit
expect "crash" 139 STATION_ENDS=crash
expect "settings missing" 2 STATION_ENDS=settings
# cage itself failed before the station ran.
expect "cage failed" 1 STATION_ENDS=exit CAGE_FAILS=1
# The arguments reach the station whole.
expect "arguments" 0 STATION_ENDS=exit
if [ "$(cat "$work/args")" != "--config /etc/screening station/station.ini" ]; then
    echo "FAIL arguments: $(cat "$work/args")"
    failures=$((failures + 1))
fi
if ls "$work"/screening-station-status.* >/dev/null 2>&1; then
    echo "FAIL: a status file was left behind"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "kiosk exit statuses: all as expected"
exit "$failures"
