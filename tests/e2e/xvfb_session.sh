# Shared by the end-to-end scripts: an X server of their own and helpers to drive windows the
# way a person does. There is no window manager, so a window gets the focus only when asked.

# The scripts' own tools (xdotool typing Cyrillic, iconv, xprop) read and write UTF-8 whatever
# the caller's locale; the program gets this one too unless start_program is told otherwise.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LANGUAGE

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts the X server (of the size $1, 1024x768 unless given), and makes sure it goes when
# the script ends in any way: an EXIT trap,
# signals turned into an exit (bash runs no EXIT trap when a signal ends it), and a watchdog
# for a script killed outright (SIGKILL at a test's time-out).
start_xvfb() {
    local fd_file size=${1:-1024x768}
    trap stop_all EXIT
    trap 'exit 1' INT TERM HUP
    fd_file=$(mktemp)
    # -noreset: by default the server resets whenever its last client leaves, and a program
    # started at that moment is refused ("could not connect to display"), as one started just
    # after the one before it ended was on a loaded machine.
    Xvfb -displayfd 3 -noreset -screen 0 "${size}x24" -nolisten tcp 3>"$fd_file" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$fd_file" ] && break
        sleep 0.1
    done
    [ -s "$fd_file" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    for _ in $(seq 50); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
    (
        while kill -0 $$ 2>/dev/null; do sleep 1; done
        kill "$xvfb_pid" 2>/dev/null
    ) >/dev/null 2>&1 &
    watchdog_pid=$!
}

# Starts the program from another folder. With no desktop to borrow a file dialog from, it
# shows Qt's own.
# With RADIX_E2E_POSIX_LOCALE=1 it gets no locale at all, as on a fresh system.
start_program() {
    local locale=()
    [ "${RADIX_E2E_POSIX_LOCALE:-}" = 1 ] &&
        locale=(-u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LC_COLLATE)
    (cd / && exec env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u QT_QPA_PLATFORMTHEME \
        "${locale[@]}" "$@") &
    program_pid=$!
}

# Waits for the program to end by itself, and fails unless it ends with status 0.
wait_program_end() {
    for _ in $(seq 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not end"
    wait "$program_pid" || fail "the program ended with status $?"
    program_pid=""
}

stop_all() {
    local pid
    for pid in ${program_pid:-} ${watchdog_pid:-} ${xvfb_pid:-}; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in ${program_pid:-} ${watchdog_pid:-} ${xvfb_pid:-}; do
        wait "$pid" 2>/dev/null || true
    done
    program_pid="" watchdog_pid="" xvfb_pid=""
    return 0
}

# A window's caption as the desktop reads it: _NET_WM_NAME, which is UTF-8 whatever the
# program's locale. (In the POSIX locale Qt fills the old WM_NAME with UTF-8 bytes under the
# type STRING, and "xdotool search --name" would not find the window by it.)
window_name() {
    LC_ALL=C.UTF-8 xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null |
        sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}

# The program's visible windows, its file dialogs among them, found by their class.
program_windows() {
    xdotool search --onlyvisible --class '^radix$' 2>/dev/null || true
}

# The ids of the program's visible windows captioned exactly $1.
windows_named() {
    local id
    for id in $(program_windows); do
        [ "$(window_name "$id")" = "$1" ] && echo "$id"
    done
    return 0
}

# Waits for a visible window whose caption is exactly $1 and prints its id, leaving the focus
# where the program put it.
wait_window() {
    local caption=$1 id=""
    for _ in $(seq 150); do
        id=$(windows_named "$caption" | tail -n1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || fail "no window captioned \"$caption\""
    echo "$id"
}

# The same, and gives the window the focus.
find_window() {
    local id
    id=$(wait_window "$1") || exit 1
    xdotool windowfocus --sync "$id"
    sleep 0.2
    echo "$id"
}

# Fails unless the window $1 (captioned $2) has the keyboard: without a window manager only
# the program itself can have given it.
expect_focus() {
    local focused=""
    for _ in $(seq 30); do
        focused=$(xdotool getwindowfocus 2>/dev/null || true)
        [ "$focused" = "$1" ] && return 0
        sleep 0.1
    done
    fail "the window \"$2\" does not have the keyboard (it is on $focused)"
}

# Waits for a visible window that is none of the windows given (a file dialog, whose caption
# is Qt's), gives it the focus, and prints its id.
find_other_window() {
    local id dialog="" known
    for _ in $(seq 50); do
        for id in $(program_windows); do
            known=0
            for other in "$@"; do
                [ "$id" = "$other" ] && known=1
            done
            [ "$known" = 0 ] && [ "$(window_name "$id")" != "$title" ] && dialog=$id
        done
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "no dialog besides the windows $*"
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    echo "$dialog"
}

# Whether a visible window is captioned exactly $1.
window_shown() {
    [ -n "$(windows_named "$1")" ]
}

wait_gone() {
    local caption=$1
    for _ in $(seq 100); do
        window_shown "$caption" || return 0
        sleep 0.1
    done
    fail "window \"$caption\" is still there"
}

screenshot() {
    import -window root "$shots/$1.png" || fail "no screenshot $1"
}

# xdotool types a character the keymap lacks (Cyrillic) by remapping a spare key for it; a
# slow program (a sanitizer build) reads the event after the next remapping unless the pace
# leaves it time.
type_text() {
    xdotool type --delay 150 "$1"
    sleep 0.2
}

key() {
    xdotool key --delay 50 "$@"
}

# One line of a result report in Windows-1251: label and value, blanks, "+".
report_line() {
    local text=$1 bytes blanks
    bytes=$(printf '%s' "$text" | iconv -f UTF-8 -t CP1251 | wc -c)
    blanks=$((59 - bytes))
    [ "$blanks" -ge 1 ] || blanks=1
    printf '%s' "$text" | iconv -f UTF-8 -t CP1251
    printf '%*s+\r\n' "$blanks" ''
}
