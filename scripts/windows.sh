#!/usr/bin/env bash
# Builds the SDK and zq4ctl for Windows with mingw-w64 and tests them under 64-bit Wine against
# zq4-sim: 64-bit zq4.dll, zq4ctl.exe and the test program; the 32-bit zq4.dll, whose exports
# are checked (this machine cannot run 32-bit code). Needs mingw-w64 and wine64 installed and
# the Linux build's zq4-sim (in BUILD_DIR, default build). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build=${BUILD_DIR:-build}
win64=${WIN64_BUILD_DIR:-build-win64}
win32=${WIN32_BUILD_DIR:-build-win32}
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

echo "== Windows build: 64-bit zq4.dll, zq4ctl.exe, zq4_wine_test.exe; 32-bit zq4.dll"
cmake -S . -B "$win64" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DZQ4_WERROR=ON --no-warn-unused-cli "${launcher[@]}" >/dev/null
cmake --build "$win64" -j"$jobs" --target zq4 zq4ctl zq4_wine_test zq4_wine_process_test
cmake -S . -B "$win32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DZQ4_WERROR=ON -DZQ4_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$win32" -j"$jobs" --target zq4
# WINDOWS_BUILD_ONLY=1: the builds alone, for scripts/test.sh to compile them beside a suite.
[ "${WINDOWS_BUILD_ONLY:-0}" = 1 ] && exit 0

failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The names in a DLL's export table, one per line.
exports() {
    "$1" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p'
}
# The 25 flat functions with their argument bytes on 32-bit Windows.
flat_functions="get_error_info 4; remove_error_info 4; clear_error_info 0; get_current_port 0
get_default_parameter 4; check_state 0; initialize 8; shutdown 0; get_parameter 8
set_parameter 12; reset_parameter 4; get_odometry 32; reset_odometry 0; lock 0; unlock 0
drive_physical 16; drive_wheels 16; drive_velocity 16; drive_spatial 28; drive_timing 28
adjust_rudder 12; calculate_spatium 16; set_paused 4; is_paused 0; cancel_action 0"

echo "== Export tables"
exports64=$(exports x86_64-w64-mingw32-objdump "$win64/bin/zq4.dll")
exports32=$(exports i686-w64-mingw32-objdump "$win32/bin/zq4.dll")
count=0
while read -r name bytes; do
    count=$((count + 1))
    grep -qx "zq4_$name" <<<"$exports64" || fail "64-bit zq4.dll does not export zq4_$name"
    grep -qx "zq4_$name" <<<"$exports32" || fail "32-bit zq4.dll does not export zq4_$name"
    grep -qx "_$name@$bytes" <<<"$exports32" || fail "32-bit zq4.dll does not export _$name@$bytes"
done < <(tr ';' '\n' <<<"$flat_functions" | sed '/^\s*$/d')
[ "$count" -eq 25 ] || fail "the list of flat functions has $count entries"
# Every function of the flat header under its plain name, in both.
for name in $(grep -o '\bZQ4_CALL zq4_[a-z_]*(' sdk/api/include/korvane/zq4_flat.h | sed 's/.* //; s/($//'); do
    grep -qx "$name" <<<"$exports64" || fail "64-bit zq4.dll does not export $name"
    grep -qx "$name" <<<"$exports32" || fail "32-bit zq4.dll does not export $name"
done
for name in initialize go_straight serial_ports check_state; do
    grep -q "^_ZN7korvane3zq4[0-9]*${name}[BE]" <<<"$exports64" ||
        fail "64-bit zq4.dll does not export korvane::zq4::$name"
done
[ -f "$win64/zq4.dll.a" ] || [ -f "$win64/sdk/api/zq4.dll.a" ] || fail "no import library zq4.dll.a"

# A 32-bit client that declares the 25 functions itself, __stdcall under their plain names, as
# a client of the original interface does: with and without dllimport it must link against
# zq4.dll.a and import the decorated names. Built and checked only: it cannot run here.
implib32=$win32/sdk/api/zq4.dll.a
imports() {
    "$1" -p "$2" | sed -n "/DLL Name: $3/,/^\s*\$/p" | awk 'NR > 2 && NF >= 3 { print $3 }'
}
for variant in plain dllimport; do
    client=$win32/stdcall_client_$variant.exe
    defines=()
    [ "$variant" = dllimport ] && defines=(-DCLIENT_DLLIMPORT)
    if i686-w64-mingw32-gcc -std=c11 -Wall -Wextra -Werror "${defines[@]}" \
        tests/windows/stdcall_client.c "$implib32" -o "$client"; then
        imported=$(imports i686-w64-mingw32-objdump "$client" zq4.dll)
        while read -r name bytes; do
            grep -qx "_$name@$bytes" <<<"$imported" ||
                fail "the 32-bit client ($variant) does not import _$name@$bytes from zq4.dll"
        done < <(tr ';' '\n' <<<"$flat_functions" | sed '/^\s*$/d')
    else
        fail "a 32-bit client declaring the functions __stdcall ($variant) does not link"
    fi
done
for binary in "$win64/bin/zq4.dll" "$win64/bin/zq4ctl.exe" "$win32/bin/zq4.dll"; do
    case "$binary" in *"$win32"*) objdump=i686-w64-mingw32-objdump ;; *) objdump=x86_64-w64-mingw32-objdump ;; esac
    others=$("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p' |
        grep -vix -e kernel32.dll -e advapi32.dll -e msvcrt.dll -e user32.dll -e winmm.dll \
            -e zq4.dll || true)
    [ -z "$others" ] || fail "$binary needs more than system DLLs: $others"
done
((failures == 0)) && pass "export tables: the flat functions (plain, and the 25 decorated on 32-bit), result interface; a 32-bit __stdcall client links and imports the decorated names"

echo "== Under Wine against zq4-sim"
sim=$linux_build/sim/zq4-sim
[ -x "$sim" ] || cmake --build "$linux_build" -j"$jobs" --target zq4-sim
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$PWD/$win64/wine-prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

work=$(mktemp -d)
sim_pid=""
silent_pid=""
server_pid=""
stop_server() {
    "$wineserver" -k 2>/dev/null || true
    [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true
    server_pid=""
}
cleanup() {
    # Wine lets go of the terminals before the simulators close them.
    stop_server
    for pid in $sim_pid $silent_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A server in the foreground of this script is no session leader, so the terminals it opens
# never become its controlling terminal, and a hang-up does not end it. Kept running between
# the programs, so that each starts in well under a second.
start_server() {
    "$wineserver" -k 2>/dev/null || true
    # The server runs in the prefix; wineboot fills a new one.
    mkdir -p "$WINEPREFIX"
    "$wineserver" -f -p &
    server_pid=$!
    for _ in $(seq 200); do
        [ -S "/proc/$server_pid/cwd/socket" ] && return 0
        sleep 0.05
    done
    echo "wineserver did not start" >&2
    return 1
}

# Starts a simulator with the given options, output in $1; sets started_pid and started_tty.
start_sim() {
    local out=$1
    shift
    "$sim" --no-register "$@" >"$out" 2>"$out.err" &
    started_pid=$!
    for _ in $(seq 200); do
        [ -s "$out" ] && break
        sleep 0.05
    done
    started_tty=$(head -n1 "$out")
    [ -n "$started_tty" ] || { echo "zq4-sim did not start" >&2; return 1; }
}
start_sim "$work/sim.out" --status-interval 0.05
sim_pid=$started_pid
sim_tty=$started_tty
start_sim "$work/silent.out" --silent
silent_pid=$started_pid
silent_tty=$started_tty

# A step of Wine's set-up, tried again once with a fresh server: a failure says which step and
# how, never ends the script without a word.
wine_step() {
    local what=$1
    shift
    local code=0
    "$@" || code=$?
    if [ "$code" -ne 0 ]; then
        echo "Wine set-up: $what failed (exit $code); trying once more" >&2
        stop_server
        start_server
        code=0
        "$@" || code=$?
        [ "$code" -eq 0 ] || { echo "Wine set-up: $what failed again (exit $code)" >&2; return 1; }
    fi
}
start_server
[ -f "$WINEPREFIX/system.reg" ] || wine_step "creating the prefix (wineboot)" "$wine" wineboot -i
# COM5 leads to the simulator, COM6 to a silent one. Wine reads the mapping when its server
# starts.
wine_step "mapping COM5" "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$sim_tty" /f >/dev/null
wine_step "mapping COM6" "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM6 /d "$silent_tty" /f >/dev/null
stop_server
start_server

bin=$win64/bin
if "$wine" "$bin/zq4_wine_test.exe" sdk COM5 COM6; then
    pass "SDK: discovery, missing port, handshake refusal, connection, parameters, odometry, straight and cancelled moves"
else
    fail "SDK under Wine"
fi

# The simulator's latest status line: "x=... y=... theta=... distance=... wheels=L,R ...".
status() { tail -n1 "$work/sim.out"; }
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
wait_standing() {
    for _ in $(seq 100); do
        [ "$(field wheels "$(status)")" = "0.000,0.000" ] && return 0
        sleep 0.1
    done
    return 1
}
wait_standing || fail "the simulator does not come to a stand before zq4ctl"
before=$(field distance "$(status)")
if "$wine" "$bin/zq4ctl.exe" --port COM5 straight 0.3 0.5; then
    wait_standing || true
    after=$(field distance "$(status)")
    if awk -v a="$before" -v b="$after" 'BEGIN { d = b - a; exit !(d > 0.47 && d < 0.53) }'; then
        pass "zq4ctl.exe --port COM5 straight 0.3 0.5: the simulator moved $(awk -v a="$before" -v b="$after" 'BEGIN { printf "%.3f", b - a }') m"
    else
        fail "zq4ctl.exe straight 0.3 0.5 moved the simulator from $before m to $after m"
    fi
else
    fail "zq4ctl.exe --port COM5 straight 0.3 0.5"
fi

port_help=$("$wine" "$bin/zq4ctl.exe" --help 2>&1 | grep -A2 -- "--port NAME" || true)
if grep -q "COM3" <<<"$port_help" && ! grep -q "ttyUSB\|/dev/" <<<"$port_help"; then
    pass "zq4ctl.exe --help gives Windows port names"
else
    fail "zq4ctl.exe --help port examples: $port_help"
fi

now() { date +%s.%N; }
# A Windows path of a file here, through Wine's drive Z:.
windows_path() { echo "Z:${1//\//\\}"; }

# Ending without shutdown: the program drives, leaves a marker as it ends (returning from main,
# or ExitProcess from another thread during a move), and must be gone within 1 s of it; the
# simulator's wheels must stand within 0.3 s after that.
ending() {
    local mode=$1 what=$2 marker=$work/$1
    wait_standing || fail "the simulator does not come to a stand before: $what"
    local code=0
    timeout 30 "$wine" "$bin/zq4_wine_test.exe" "$mode" COM5 "$(windows_path "$marker")" || code=$?
    local ended stood
    ended=$(now)
    if [ "$code" -eq 124 ]; then
        fail "$what: the program did not end"
        stop_server
        start_server
        return
    fi
    [ "$code" -eq 0 ] || { fail "$what: exit code $code"; return; }
    for _ in $(seq 200); do
        [ "$(field wheels "$(status)")" = "0.000,0.000" ] && break
        sleep 0.01
    done
    stood=$(now)
    local marked
    marked=$(stat -c %.9Y "$marker" 2>/dev/null || echo 0)
    if awk -v m="$marked" -v e="$ended" -v s="$stood" 'BEGIN { exit !(e - m < 1 && s - e < 0.3) }'; then
        pass "$what: ended $(awk -v m="$marked" -v e="$ended" 'BEGIN { printf "%.2f", e - m }') s after, wheels at 0 $(awk -v e="$ended" -v s="$stood" 'BEGIN { printf "%.2f", s - e }') s after that"
    else
        fail "$what: ended $(awk -v m="$marked" -v e="$ended" 'BEGIN { printf "%.2f", e - m }') s after its marker (at most 1), wheels at 0 $(awk -v e="$ended" -v s="$stood" 'BEGIN { printf "%.2f", s - e }') s after the end (at most 0.3): $(status)"
    fi
}
ending return "returning from main while driving, without shutdown"
ending exit-process "ExitProcess from another thread during a move"

wait_standing || fail "the simulator does not come to a stand before FreeLibrary"
if timeout 60 "$wine" "$bin/zq4_wine_process_test.exe" free-library COM5 "$(windows_path "$work/sim.out")"; then
    pass "FreeLibrary while connected returns at once (zq4.dll stays loaded), the wheels stand, loading again finds the chassis"
else
    fail "FreeLibrary while connected"
fi
wait_standing || fail "the simulator does not come to a stand before the console closes"
if timeout 60 "$wine" "$bin/zq4_wine_process_test.exe" console-close COM5 "$(windows_path "$work/sim.out")"; then
    pass "zq4ctl: the console closing during a move stops the wheels before its handler returns"
else
    fail "zq4ctl: the console closing during a move"
fi

# Hang-up: the program connects and leaves a marker; the simulator then goes away. Before it
# does, the period of the angle requests, as the simulator measures it over a second.
marker=$work/connected
"$wine" "$bin/zq4_wine_test.exe" hang-up COM5 "$(windows_path "$marker")" &
test_pid=$!
for _ in $(seq 300); do
    [ -e "$marker" ] && break
    kill -0 "$test_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1.2
period=$(field angle_period_ms "$(status)")
if awk -v p="$period" 'BEGIN { exit !(p >= 18 && p <= 22) }'; then
    pass "angle requests every $period ms"
else
    fail "angle requests every ${period:-?} ms, not 20 +- 2"
fi
kill "$sim_pid" 2>/dev/null || true
if wait "$test_pid"; then pass "a hang-up shows as offline"; else fail "hang-up under Wine"; fi

if ((failures > 0)); then
    echo "Windows: $failures failure(s)"
    exit 1
fi
echo "Windows: all passed"
