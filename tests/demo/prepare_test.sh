#!/usr/bin/env bash
# Runs the demo's preparation with this build's programs into a temporary run
# folder and checks what it leaves: the pictures the screens load, a
# station.ini the station starts with, ODBC ini files through which isql
# reaches a database that answers, and a second preparation that keeps an
# edited station.ini.
#
#   prepare_test.sh SOURCE_DIR BUILD_DIR [SANITIZER_RUNTIME]
#
# SANITIZER_RUNTIME is preloaded into isql, which is not built with the
# sanitizers, when the driver is.
set -uo pipefail
root=$1
build=$2
preload=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=$work/run
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prepare() {
  if ! bash "$root/scripts/demo" --prepare-only --build-dir "$build" --run-dir "$run" > "$work/demo.log" 2>&1; then
    cat "$work/demo.log" >&2
    echo "FAIL: the demo's preparation failed" >&2
    exit 1
  fi
}

# Runs one statement through isql on the run folder's ODBC registration, as
# the login station.ini names unless another is given: isql_answer STATEMENT [USER PASSWORD].
isql_answer() {
  local env=(ODBCSYSINI="$run" ODBCINI="$run/odbc.ini")
  [ -n "$preload" ] && env+=(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0)
  local user=${2:-$(sed -n 's/^user=//p' "$run/station.ini")}
  local password=${3:-$(sed -n 's/^password=//p' "$run/station.ini")}
  printf '%s\n' "$1" | env "${env[@]}" isql -b -v labsim "$user" "$password" 2>&1
}

prepare

# Every picture a screen names must be there and be the kind its name says.
pictures=$(grep -ho '"[A-Za-z0-9_]*\.\(jpg\|gif\)"' "$root"/src/*/*pictures*.h | tr -d '"' | sort -u)
[ -n "$pictures" ] || fail "found no picture names in src/*/*pictures*.h"
for picture in $pictures; do
  file=$run/images/$picture
  if [ ! -s "$file" ]; then
    fail "images/$picture is missing or empty"
    continue
  fi
  case "$picture" in
    *.jpg) [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "images/$picture is not a JPEG file" ;;
    *.gif) [ "$(head -c 4 "$file")" = GIF8 ] || fail "images/$picture is not a GIF file" ;;
  esac
done

# The settings: the station's own account on the labsim data source, readable
# by nobody else, and the converter on the share where this tree builds one.
ini=$run/station.ini
[ -f "$ini" ] || fail "no station.ini"
[ "$(stat -c %a "$ini")" = 600 ] || fail "station.ini is readable by others"
grep -qx 'dsn=labsim' "$ini" || fail "station.ini names no labsim data source"
if ninja -C "$build" -t targets all > "$work/targets.txt" && grep -q '^convert:' "$work/targets.txt"; then
  converter=$(sed -n 's/^converter=//p' "$ini")
  [ -n "$converter" ] && [ -x "$converter" ] || fail "the build has a converter but station.ini names none that runs"
fi

# The ODBC registration: the driver file exists and isql reaches the demo data.
driver=$(sed -n 's/^Driver=//p' "$run/odbcinst.ini")
[ -f "$driver" ] || fail "odbcinst.ini names no driver file ($driver)"
grep -qx "Database=$run/lab.db" "$run/odbc.ini" || fail "odbc.ini does not name the run folder's lab.db"
answer=$(isql_answer "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'tom2002', @labcode = 'KORVID'")
grep -q 'Tom' <<< "$answer" || fail "the demo password tom2002 is not accepted: $answer"
# The database accepts only the login station.ini names.
answer=$(isql_answer "select 1" station wrong-password)
grep -q "28000.*Login failed for user 'station'" <<< "$answer" || fail "a wrong password was not refused: $answer"
answer=$(isql_answer "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , @priority = null, @spat = null, @visual = -1 ")
grep -q 'SCR-0001' <<< "$answer" || fail "the demo database lists no outstanding rack: $answer"

# The station starts in the run folder without a build: still running after
# a few seconds means it read its settings and showed the login screen.
QT_QPA_PLATFORM=offscreen timeout 5 bash "$root/scripts/demo" --run-only --run-dir "$run" > "$work/station.log" 2>&1
code=$?
[ "$code" -eq 124 ] || { cat "$work/station.log" >&2; fail "the station in the run folder ended with code $code"; }

# A run folder that lacks a part is refused before anything starts.
mkdir -p "$work/half"
QT_QPA_PLATFORM=offscreen bash "$root/scripts/demo" --run-only --run-dir "$work/half" > "$work/half.log" 2>&1
code=$?
[ "$code" -eq 1 ] && grep -q 'not a prepared run folder' "$work/half.log" ||
  fail "an unprepared run folder was not refused (code $code): $(cat "$work/half.log")"

# A second preparation keeps an edited station.ini and fills the database afresh.
sed -i 's/^twips_per_pixel=15$/twips_per_pixel=0/' "$ini"
# The station's login may not change an employee; the labsim tool has an
# administrator's rights.
labsim_bin=$(find "$build/labsim" -maxdepth 2 -type f -name labsim -perm -u+x -print -quit)
updated=$("$labsim_bin" exec "$run/lab.db" "update pelmo.dbo.employees set first_name = 'Changed' where emp_num = 1002" 2>&1)
answer=$(isql_answer "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'tom2002', @labcode = 'KORVID'")
grep -q 'Changed' <<< "$answer" || fail "could not change the demo database with the labsim tool: $updated / $answer"
prepare
grep -qx 'twips_per_pixel=0' "$ini" || fail "the second preparation rewrote the edited station.ini"
grep -q 'keeping your edited' "$work/demo.log" || fail "the second preparation did not say it kept station.ini"
answer=$(isql_answer "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'tom2002', @labcode = 'KORVID'")
grep -q 'Tom' <<< "$answer" || fail "the second preparation did not fill the database afresh: $answer"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the demo's run folder is complete"
