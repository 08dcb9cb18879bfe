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
        next=$(((first + 1) % 6))
        # SDL's disk driver starts its file anew when the output is reopened, so the
        # next tune is looked for anywhere in the file; it must not be there before.
        if python3 "$here/e2e_check.py" tune "$work/audio.raw" "${tunes[$next]}" >/dev/null; then
            fail "tune $next already in the sound before the click"
        fi
        xdotool mousemove --window "$(window_id)" 320 240 click 3
        if wait_for "python3 '$here/e2e_check.py' tune '$work/audio.raw' '${tunes[$next]}'" 60; then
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
# SDL's disk driver announces itself; anything else on the console is noise.
grep -v '^CRITICAL: .*\(disk i/o audio driver\|Writing to file\)' "$work/out1.txt" >"$work/noise1.txt"
if [ -s "$work/noise1.txt" ]; then echo "normal run printed:"; cat "$work/noise1.txt"; fail "quiet normal run"
else pass "quiet normal run"; fi

# --- 2. No audio driver ----------------------------------------------------------
SDL_AUDIODRIVER=none-such "$build/orvanel" >"$work/out2.txt" 2>&1 &
app_pid=$!
# The box is the mapped top-level "Orvanel" window smaller than the screen; prints its
# geometry as W H X Y.
message_box() {
    local geo
    geo=$(xwininfo -root -children 2>/dev/null | grep '"Orvanel"' | grep -v ' 1024x768+' \
          | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -n 1)
    [ -n "$geo" ] || return 1
    echo "$geo" | tr 'x+' '  '
}
if wait_for 'message_box' 30; then
    pass "message box titled Orvanel comes up without sound"
    # Dismiss it as a user would: click its OK button, centred near the bottom.
    read -r bw bh bx by <<<"$(message_box)"
    xdotool mousemove $((bx + bw / 2)) $((by + bh - 28)) click 1
    wait_for '! message_box' 10 || fail "message box dismissed"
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
