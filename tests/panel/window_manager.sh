#!/usr/bin/env bash
# The panel under a real window manager: openbox on a virtual display, driven by xdotool and
# watched through xprop and xwininfo. Checks what only a window manager shows: the About box
# opens centred on the main window and follows every caption drag exactly (the first one of a
# freshly opened box included); a caption drag moves the main window exactly; maximising is
# known to the window manager (_NET_WM_STATE) and fills the work area; a caption drag of the
# maximised window does what it does to the desktop's own windows; restoring returns the
# earlier geometry; closing removes the window at once and ends the process soon after; closing
# during a scan of four silent chassis ends the process within 0.3 s and a new start at once
# shows its window. Exits 77 (skipped) when a tool is missing.
# Usage: window_manager.sh <tovrig binary> [<zq4-sim binary>]
set -euo pipefail
panel=$1
sim=${2:-}

for tool in Xvfb openbox xdotool xprop xwininfo xev; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (packages xvfb, openbox, xdotool, x11-utils)"
        exit 77
    fi
done

work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# Polls a command for up to $1 seconds.
wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.05
    done
}

# "x y w h" of a window on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /^  Width/ {w=$2} /^  Height/ {h=$2} END {print x, y, w, h}'
}
# The geometry once it has stopped changing.
settled() {
    local last="" now
    now=$(geometry "$1")
    while [ "$now" != "$last" ]; do
        last=$now
        sleep 0.15
        now=$(geometry "$1")
    done
    echo "$now"
}
maximised() {
    local state
    state=$(xprop -id "$1" _NET_WM_STATE)
    [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}
not_maximised() { ! maximised "$1"; }
# Presses at one point, moves in steps to another, releases there.
drag() {
    local x0=$1 y0=$2 x1=$3 y1=$4
    xdotool mousemove "$x0" "$y0" mousedown 1
    xdotool mousemove $(((3 * x0 + x1) / 4)) $(((3 * y0 + y1) / 4))
    xdotool mousemove $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
    xdotool mousemove "$x1" "$y1"
    sleep 0.1
    xdotool mouseup 1
}
double_click() {
    xdotool mousemove "$1" "$2" click --repeat 2 --delay 60 1
}

# A display of our own and its window manager.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" &&
    xprop -root _NET_WORKAREA | grep -q CARDINAL' || fail "openbox did not start"
read -r _ _ area_w area_h < <(xprop -root _NET_WORKAREA | tr -d ',' | awk '{print $3, $4, $5, $6}')
read -r area_x area_y _ < <(xprop -root _NET_WORKAREA | tr -d ',' | awk '{print $3, $4}')

# The desktop's own window for comparison: maximised by a double click on its title bar, then
# dragged by it.
xev -geometry 300x200+100+100 >/dev/null 2>&1 &
pids+=($!)
ref=$(timeout 10 xdotool search --sync --onlyvisible --name '^Event Tester$' | head -1) ||
    fail "no window of xev"
read -r rx ry _ _ < <(settled "$ref")
title=$(xprop -id "$ref" _NET_FRAME_EXTENTS | tr -d ',' | awk '{print $5}')
double_click $((rx + 150)) $((ry - title / 2))
wait_for 5 maximised "$ref" || fail "the window manager did not maximise its own window"
ref_max=$(settled "$ref")
read -r rx ry _ _ <<<"$ref_max"
drag $((rx + 400)) $((ry - title / 2)) $((rx + 480)) $((ry - title / 2 + 60))
sleep 0.3
ref_after=$(settled "$ref")
if maximised "$ref"; then ref_stays=1; else ref_stays=0; fi
kill "${pids[-1]}"

XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb "$panel" >"$work/panel.log" 2>&1 &
pids+=($!)
main=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tovrig$' | head -1) ||
    fail "no panel window: $(cat "$work/panel.log")"
read -r mx my mw mh < <(settled "$main")
echo "main window at $mx,$my ${mw}x$mh; work area $area_x,$area_y ${area_w}x$area_h"

# A caption drag (on the logo) moves the main window by exactly the pointer's way.
drag $((mx + 300)) $((my + 25)) $((mx + 260)) $((my + 55))
wait_for 5 sh -c "[ \"\$(xwininfo -id $main | awk '/Absolute upper-left/ {print \$4}' | xargs)\" = \"$((mx - 40)) $((my + 30))\" ]" ||
    fail "main window drag: at $(geometry "$main"), expected $((mx - 40)),$((my + 30))"
read -r mx my mw mh < <(settled "$main")

# The About box, opened afresh each time: centred on the main window, and its first drag
# follows the pointer exactly.
for i in 1 2 3 4 5; do
    xdotool mousemove $((mx + mw - 1 - 135 + 22)) $((my + 15)) click 1
    about=$(timeout 10 xdotool search --sync --onlyvisible --name '^关于$' | head -1) ||
        fail "About box $i did not open"
    read -r ax ay aw ah < <(settled "$about")
    dx=$((2 * (ax + aw / 2) - (2 * mx + mw)))
    dy=$((2 * (ay + ah / 2) - (2 * my + mh)))
    if ((dx < -2 || dx > 2 || dy < -2 || dy > 2)); then
        fail "About box $i at $ax,$ay ${aw}x$ah is not centred on the main window at $mx,$my ${mw}x$mh"
    fi
    for step in 1 2; do
        mdx=$((step * 23 - i * 9))
        mdy=$((step * 17 + i * 5))
        drag $((ax + 90)) $((ay + 12)) $((ax + 90 + mdx)) $((ay + 12 + mdy))
        sleep 0.2
        read -r nx ny _ _ < <(settled "$about")
        if ((nx != ax + mdx || ny != ay + mdy)); then
            fail "About box $i, drag $step by $mdx,$mdy moved it from $ax,$ay to $nx,$ny"
        fi
        ax=$nx
        ay=$ny
    done
    xdotool mousemove $((ax + aw - 1 - 45 + 22)) $((ay + 15)) click 1
    wait_for 5 sh -c "! xdotool search --onlyvisible --name '^关于\$' >/dev/null" ||
        fail "About box $i did not close"
done
echo "About box: centred and followed every drag, 5 openings"

# Maximising through the caption: the window manager knows it, and it fills the work area.
before=$(settled "$main")
double_click $((mx + 300)) $((my + 25))
wait_for 5 maximised "$main" || fail "maximised, but _NET_WM_STATE is '$(xprop -id "$main" _NET_WM_STATE)'"
max_geometry=$(settled "$main")
[ "$max_geometry" = "$area_x $area_y $area_w $area_h" ] ||
    fail "maximised to $max_geometry, not the work area $area_x $area_y $area_w $area_h"

# A caption drag of the maximised window: as the desktop's own window did.
drag 300 25 380 85
sleep 0.3
after=$(settled "$main")
if maximised "$main"; then stays=1; else stays=0; fi
[ "$stays" = "$ref_stays" ] ||
    fail "after a caption drag the maximised panel is maximised=$stays, the desktop's window $ref_stays"
if [ "$ref_stays" = 1 ]; then
    [ "$after" = "$max_geometry" ] || fail "the maximised panel moved to $after"
    [ "$ref_after" = "$ref_max" ] || fail "the reference window moved: $ref_max -> $ref_after"
fi
echo "caption drag while maximised: stays maximised=$stays, as the desktop's own window"

# Restoring returns the earlier geometry.
if [ "$stays" = 1 ]; then
    sleep 0.5
    double_click 300 25
    wait_for 5 not_maximised "$main" || fail "still maximised after a double click"
    restored=$(settled "$main")
    [ "$restored" = "$before" ] || fail "restored to $restored, not $before"
    echo "restored to $restored"
fi

# Closing while connected to a simulated chassis: the window goes at once and the process ends
# soon after (timed here, by its parent). The connect button's place follows from the window's
# initial size, which the dialog derives from its own dialog units.
panel_pid=${pids[-1]}
kill -0 "$panel_pid" || fail "the panel ended: $(cat "$work/panel.log")"
if [ -n "$sim" ]; then
    XDG_RUNTIME_DIR=$work "$sim" --quiet >"$work/sim.out" 2>&1 &
    pids+=($!)
    wait_for 10 sh -c "[ \$(wc -l <'$work/sim.out') -ge 2 ]" || fail "the simulator did not start"
    terminal=$(sed -n 2p "$work/sim.out")
    read -r mx my mw mh < <(settled "$main")
    xdotool mousemove $((mx + 95 * (mw - 17) / 327)) $((my + 46 * (mh - 10) / 245)) click 1
    wait_for 30 sh -c "ls -l /proc/$panel_pid/fd | grep -q '$terminal'" ||
        fail "the panel did not connect to the simulator on $terminal"
    sleep 0.5
    echo "connected to the simulator on $terminal"
fi
read -r mx my mw mh < <(settled "$main")
xdotool mousemove $((mx + mw - 1 - 45 + 22)) $((my + 15))
clicked=$(date +%s%N)
xdotool click 1
wait_for 5 sh -c "! xwininfo -id $main 2>/dev/null | grep -q IsViewable" || fail "the window stayed"
gone=$(date +%s%N)
wait "$panel_pid" || fail "the panel ended with status $?: $(cat "$work/panel.log")"
ended=$(date +%s%N)
for i in "${!pids[@]}"; do [ "${pids[$i]}" != "$panel_pid" ] || unset "pids[$i]"; done
echo "closing: window gone after $(((gone - clicked) / 1000000)) ms, process ended after $(((ended - clicked) / 1000000)) ms"
# Generous bounds for a busy machine; a slow close takes seconds.
(((gone - clicked) / 1000000 < 700)) || fail "the window went only after $(((gone - clicked) / 1000000)) ms"
(((ended - gone) / 1000000 < 700)) || fail "the process ended $(((ended - gone) / 1000000)) ms after the window"

# Closing while a scan waits for four silent chassis: the scan is abandoned, the process ends
# at once and frees the single-instance lock, so a new start shows its window.
if [ -n "$sim" ]; then
    for i in 1 2 3 4; do
        XDG_RUNTIME_DIR=$work "$sim" --quiet --silent >"$work/silent$i.out" 2>&1 &
        pids+=($!)
        wait_for 10 sh -c "[ \$(wc -l <'$work/silent$i.out') -ge 2 ]" || fail "silent simulator $i did not start"
    done
    XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb "$panel" >"$work/panel2.log" 2>&1 &
    panel_pid=$!
    pids+=($panel_pid)
    main=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tovrig$' | head -1) ||
        fail "no panel window: $(cat "$work/panel2.log")"
    read -r mx my mw mh < <(settled "$main")
    # 连接 with 自动选择 chosen: a scan of the four silent ports, seconds long.
    xdotool mousemove $((mx + 95 * (mw - 17) / 327)) $((my + 46 * (mh - 10) / 245)) click 1
    sleep 0.5
    kill -0 "$panel_pid" || fail "the panel ended: $(cat "$work/panel2.log")"
    xdotool mousemove $((mx + mw - 1 - 45 + 22)) $((my + 15))
    clicked=$(date +%s%N)
    xdotool click 1
    wait_for 5 sh -c "! xwininfo -id $main 2>/dev/null | grep -q IsViewable" || fail "the window stayed"
    gone=$(date +%s%N)
    wait "$panel_pid" || fail "the panel ended with status $?: $(cat "$work/panel2.log")"
    ended=$(date +%s%N)
    for i in "${!pids[@]}"; do [ "${pids[$i]}" != "$panel_pid" ] || unset "pids[$i]"; done
    echo "closing during a scan: window gone after $(((gone - clicked) / 1000000)) ms, process ended after $(((ended - clicked) / 1000000)) ms"
    # The window's way through the window system as above; the panel's own part, from the
    # window gone to the process ended, within 0.3 s (a waiting close took seconds).
    (((gone - clicked) / 1000000 < 700)) || fail "the window went only after $(((gone - clicked) / 1000000)) ms"
    (((ended - gone) / 1000000 < 300)) ||
        fail "closing during a scan: the process ended $(((ended - gone) / 1000000)) ms after the window"
    XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb "$panel" >"$work/panel3.log" 2>&1 &
    panel_pid=$!
    pids+=($panel_pid)
    timeout 10 xdotool search --sync --onlyvisible --name '^Tovrig$' >/dev/null ||
        fail "the next start shows no window: $(cat "$work/panel3.log")"
    echo "the next start shows its window"
fi
echo "PASS"
