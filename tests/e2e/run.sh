#!/usr/bin/env bash
# End to end, as a user: the real binary on a real X server (Xvfb), with SDL's
# file-writing audio driver standing in for a sound card and xdotool for the hands.
#   tests/e2e/run.sh BUILD_DIR
# 1. Normal run: the screen shows the presentation; a right click switches to the next
#    tune (the sound written after the click is that tune from its start); Escape ends
#    the process with status 0.
# 2. No audio driver: the message box "Error during initialization of Sonorel" titled
#    "Orvanel" comes up; dismissed, the pictures run; Escape ends with status 0.
# 3. No display: "Orvanel: DirectX 8 needed" on standard error, status 0.
# Time-outs are generous and only guard against a hang; nothing here measures speed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
fails=0
passes=0
xvfb_pid=""
app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

pass() { echo "PASS: $1"; passes=$((passes + 1)); }
fail() { echo "FAIL: $1"; fails=$((fails + 1)); }

# Waits up to $2 seconds for command $1 to succeed.
wait_for() {
    local deadline=$((SECONDS + $2))
    until eval "$1" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.2
    done
}

# Waits up to $1 seconds for the app to end; sets app_status.
wait_exit() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$app_pid" 2>/dev/null; do
        if [ $SECONDS -ge $deadline ]; then
            kill -KILL "$app_pid" 2>/dev/null
            wait "$app_pid" 2>/dev/null
            app_status=timeout
            app_pid=""
            return 1
        fi
        sleep 0.2
    done
    wait "$app_pid"
    app_status=$?
    app_pid=""
}

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
if ! wait_for "xdpyinfo -display $display" 30; then
    echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi

# Renderings of the six tunes, to recognise them in what the device wrote.
for i in 0 1 2 3 4 5; do
    "$build/xmrender" --seconds 4 "$src/data/tune$i.xm" "$work/tune$i.wav" || fail "xmrender tune$i"
done
tunes=("$work"/tune{0,1,2,3,4,5}.wav)

window_id() { xdotool search --name '^Orvanel$' 2>/dev/null | head -n 1; }

# --- 1. Normal run ---------------------------------------------------------------
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$build/orvanel" >"$work/out1.txt" 2>&1 &
app_pid=$!
if wait_for '[ -n "$(window_id)" ]' 30; then
    sleep 3
    xwd -root -silent -display "$display" >"$work/shot1.xwd"
    if python3 "$here/e2e_check.py" screen "$work/shot1.xwd"; then pass "screen shows the presentation"
    else fail "screen shows the presentation"; fi

    start=$(python3 "$here/e2e_check.py" tune "$work/audio.raw" "${tunes[@]}")
    read -r first first_at <<<"$start"
    if [ "$first" = none ] || [ -z "$first" ]; then
        fail "start tune recognised in the sound written"
    else
        pass "start tune $first recognised in the sound written"
        size_before=$(stat -c %s "$work/audio.raw")
        win=$(window_id)
        xdotool mousemove --window "$win" 320 240 click 3
        next=$(((first + 1) % 6))
        if wait_for "python3 '$here/e2e_check.py' after '$work/audio.raw' '${tunes[$next]}' $size_before" 30; then
            pass "right click switches to tune $next"
        else
            fail "right click switches to tune $next"
        fi
    fi
    xdotool key --window "$(window_id)" Escape
    wait_exit 30
    [ "$app_status" = 0 ] && pass "Escape ends the run with status 0" || fail "Escape: status $app_status"
else
    fail "window appears"; cat "$work/out1.txt"
fi
[ -s "$work/out1.txt" ] && { echo "normal run printed:"; cat "$work/out1.txt"; fail "quiet normal run"; } || pass "quiet normal run"

# --- 2. No audio driver ----------------------------------------------------------
SDL_AUDIODRIVER=none-such "$build/orvanel" >"$work/out2.txt" 2>&1 &
app_pid=$!
# The box is the visible "Orvanel" window smaller than the screen.
message_box() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Orvanel$' 2>/dev/null); do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 1024x768' || { echo "$w"; return 0; }
    done
    return 1
}
if wait_for 'message_box' 30; then
    pass "message box titled Orvanel comes up without sound"
    xdotool key --window "$(message_box)" Return
    wait_for '! message_box' 10 || xdotool mousemove --window "$(message_box)" 0 0 click 1
    sleep 3
    xwd -root -silent -display "$display" >"$work/shot2.xwd"
    if kill -0 "$app_pid" 2>/dev/null && python3 "$here/e2e_check.py" screen "$work/shot2.xwd"; then
        pass "pictures run without sound"
    else
        fail "pictures run without sound"
    fi
    xdotool key --window "$(window_id)" Escape
    wait_exit 30
    [ "$app_status" = 0 ] && pass "no-sound run ends with status 0" || fail "no-sound run: status $app_status"
else
    fail "message box without sound"; cat "$work/out2.txt"
    kill -KILL "$app_pid" 2>/dev/null; app_pid=""
fi

# --- 3. No display ---------------------------------------------------------------
env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$build/orvanel" >"$work/out3.txt" 2>"$work/err3.txt" &
app_pid=$!
wait_exit 30
if [ "$app_status" = 0 ] && grep -qx 'Orvanel: DirectX 8 needed' "$work/err3.txt"; then
    pass "no display: 'Orvanel: DirectX 8 needed' and status 0"
else
    fail "no display: status $app_status, stderr: $(cat "$work/err3.txt")"
fi

echo "e2e: $passes passed, $fails failed"
[ "$fails" = 0 ]
