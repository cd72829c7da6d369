# Shared by the screen reader scripts: Orca over the program, on an X server, a session bus and
# an accessibility bus of their own, with a speech server that only records
# (recording_speech.py): speech-dispatcher hangs where there is no sound device. Orca's debug
# log, which has each utterance too (lines beginning "SPEECH OUTPUT:"), is kept beside it.
# Needs: source xvfb_session.sh first; then start_screen_reader WORK_FOLDER.

# Starts the buses and Orca in $1 (a folder of their own: home, runtime folder, Orca's
# settings, its log), after start_xvfb. Fails, never skips, when Orca does not come up.
start_screen_reader() {
    local folder=$1
    command -v orca >/dev/null || fail "Orca is not installed (apt-get install orca)"
    [ -x /usr/libexec/at-spi-bus-launcher ] ||
        fail "the AT-SPI bus is not installed (apt-get install at-spi2-core)"
    mkdir -p "$folder/home" "$folder/runtime" "$folder/orca" "$folder/services"
    chmod 700 "$folder/runtime"
    # No desktop's settings, file system daemons or caches: each would outlive the test.
    export HOME=$folder/home XDG_RUNTIME_DIR=$folder/runtime GSETTINGS_BACKEND=memory \
        GIO_USE_VFS=local NO_AT_BRIDGE=1
    unset DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP
    # A session bus that can start nothing: the accessibility bus is started here, by PID.
    cat >"$folder/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$folder/runtime/bus</listen>
  <servicedir>$folder/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    dbus-daemon --config-file="$folder/session.conf" --nofork >/dev/null 2>&1 &
    session_bus_pid=$!
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/runtime/bus
    for _ in $(seq 50); do
        [ -S "$folder/runtime/bus" ] && break
        sleep 0.1
    done
    [ -S "$folder/runtime/bus" ] || fail "the session bus did not start"
    # The accessibility bus says that a screen reader is on, as a desktop does once Orca runs:
    # the program then turns its own accessibility on, with nothing forced from outside.
    /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 --screen-reader=1 \
        >/dev/null 2>&1 &
    bus_launcher_pid=$!
    for _ in $(seq 50); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
        sleep 0.1
    done
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1 || fail "the accessibility bus did not start"
    (
        while kill -0 $$ 2>/dev/null; do sleep 1; done
        kill "$orca_pid" "$bus_launcher_pid" "$session_bus_pid" 2>/dev/null
    ) >/dev/null 2>&1 &
    screen_reader_watchdog_pid=$!
    trap stop_screen_reader EXIT

    cp "$(dirname "${BASH_SOURCE[0]}")/recording_speech.py" "$folder/orca/"
    cat >"$folder/orca/user-settings.conf" <<'EOF'
{"general": {"speechServerFactory": "recording_speech", "speechFactoryModules": [],
             "enableSpeech": true},
 "profiles": {"default": {"profile": ["Default", "default"]}},
 "pronunciations": {}, "keybindings": {}}
EOF
    speech_record=$folder/orca/spoken.txt
    orca --user-prefs="$folder/orca" --debug-file="$folder/orca.log" >"$folder/orca.out" 2>&1 &
    orca_pid=$!
    for _ in $(seq 150); do
        grep -aqx "Screen reader on." "$speech_record" 2>/dev/null && break
        kill -0 "$orca_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -aqx "Screen reader on." "$speech_record" 2>/dev/null || {
        tail -n 20 "$folder/orca.out" >&2
        fail "Orca did not start"
    }
    spoken_mark=0
}

# Stops Orca and the buses, then what xvfb_session.sh started.
stop_screen_reader() {
    local pid
    for pid in ${program_pid:-} ${orca_pid:-} ${bus_launcher_pid:-} ${session_bus_pid:-} \
        ${screen_reader_watchdog_pid:-}; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in ${program_pid:-} ${orca_pid:-} ${bus_launcher_pid:-} ${session_bus_pid:-} \
        ${screen_reader_watchdog_pid:-}; do
        wait "$pid" 2>/dev/null || true
    done
    program_pid="" orca_pid="" bus_launcher_pid="" session_bus_pid=""
    screen_reader_watchdog_pid=""
    stop_all
}

# Everything Orca has spoken, one utterance a line.
spoken_all() {
    cat "$speech_record" 2>/dev/null || true
}

# What Orca has spoken since the last call of mark_spoken.
spoken_since_mark() {
    spoken_all | tail -n +$((spoken_mark + 1))
}

mark_spoken() {
    spoken_mark=$(spoken_all | wc -l)
}

# Waits until Orca has spoken, since the mark, a line that holds $1 (a fixed text), up to 10 s
# (a sanitizer build is slow); fails with what it did speak otherwise.
expect_spoken() {
    local text=$1 what=${2:-$1}
    for _ in $(seq 100); do
        spoken_since_mark | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    echo "Orca spoke, since the step before:" >&2
    spoken_since_mark | sed 's/^/    /' >&2
    fail "Orca did not speak $what"
}

# Waits a moment and fails if Orca has spoken a line that holds $1 since the mark.
expect_not_spoken() {
    sleep 1
    if spoken_since_mark | grep -qF -- "$1"; then
        spoken_since_mark | sed 's/^/    /' >&2
        fail "Orca spoke \"$1\""
    fi
}
