#!/bin/sh
# The kiosk start ends with the station's own exit status whatever cage
# answers, so systemd's Restart=on-failure starts the station again after a
# crash and not after the technician's Exit; without Xwayland it says so
# and ends with 69, which the unit does not restart on; SIGTERM stops the
# station first and ends with its status. A stand-in cage runs what follows
# "--"; stand-in stations end each way. (The real cage: the package test.)
set -u
kiosk=$1
work=$(mktemp -d)
# A stand-in station a broken stop left running goes with the test.
trap '[ -s "$work/args.running" ] && kill "$(cat "$work/args.running")" 2>/dev/null; rm -rf "$work"' EXIT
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
    # Runs until stopped; a stop ends it as the station's own does.
    stop) trap 'exit 0' TERM; echo $$ > "$STATION_ARGS.running"; while :; do sleep 0.1; done ;;
esac
SH
printf '#!/bin/sh\n' > "$work/bin/Xwayland"
chmod +x "$work/bin/cage" "$work/station" "$work/bin/Xwayland"

failures=0
expect() { # name, expected status, environment...
    name=$1 expected=$2
    shift 2
    env PATH="$work/bin:$PATH" SCREENING_STATION="$work/station" SCREENING_STATION_XWAYLAND="$work/bin/Xwayland" \
        STATION_ARGS="$work/args" XDG_RUNTIME_DIR="$work" "$@" \
        sh "$kiosk" --config "/etc/screening station/station.ini" 2>"$work/said"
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
# Without Xwayland cage cannot start: said, and not started again.
expect "xwayland missing" 69 STATION_ENDS=exit SCREENING_STATION_XWAYLAND="$work/none"
grep -q "needs the package(s) xwayland" "$work/said" || { echo "FAIL xwayland missing: $(cat "$work/said")"; failures=$((failures + 1)); }
# A crash is said in the journal with what comes next.
expect "crash said" 139 STATION_ENDS=crash
grep -q "ended with status 139; systemd starts it again" "$work/said" || { echo "FAIL crash said: $(cat "$work/said")"; failures=$((failures + 1)); }

# A stop: SIGTERM to the kiosk start reaches the station, which ends; the
# stop ends with the station's status 0.
rm -f "$work/args.running"
env PATH="$work/bin:$PATH" SCREENING_STATION="$work/station" SCREENING_STATION_XWAYLAND="$work/bin/Xwayland" \
    STATION_ARGS="$work/args" XDG_RUNTIME_DIR="$work" STATION_ENDS=stop sh "$kiosk" 2>"$work/said" &
kiosk_pid=$!
tries=100
while [ ! -e "$work/args.running" ] && [ "$tries" -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
kill -TERM "$kiosk_pid"
wait "$kiosk_pid"
status=$?
# Gone with the stop: nothing to clean up.
kill -0 "$(cat "$work/args.running")" 2>/dev/null || : > "$work/args.running"
if [ "$status" -ne 0 ] || ! grep -q "stopped: the station ended (status 0), then cage (status 0)" "$work/said"; then
    echo "FAIL stop: status $status, said: $(cat "$work/said")"
    failures=$((failures + 1))
fi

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
