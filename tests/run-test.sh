#!/usr/bin/env bash
# Runs one test executable in a sealed desktop session: a private HOME, XDG and temporary folders,
# its own session bus, an unlocked throw-away keyring and, with --x11, a private Xvfb (with --wm,
# openbox on it).
#   run-test.sh [--x11] [--wm] [--no-keyring] [--screen WxHxD] -- <executable> [args...]
set -euo pipefail

want_x=0 want_wm=0 want_keyring=1 screen=1280x800x24
while [ $# -gt 0 ]; do
  case "$1" in
    --x11) want_x=1 ;;
    --wm) want_x=1; want_wm=1 ;;
    --no-keyring) want_keyring=0 ;;
    --screen) shift; screen="$1" ;;
    --inner) shift; break ;;
    --) shift; break ;;
    *) echo "run-test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "${VUSK_TEST_INNER:-}" ]; then
  # In memory where the system offers it: on a disk that builds beside the tests, every file a test
  # makes or removes can wait on the disk's journal, and some tests make thousands.
  base=/tmp
  if [ -d /dev/shm ] && [ -w /dev/shm ] && [ -k /dev/shm ]; then
    base=/dev/shm
  fi
  # A session ended by a signal it cannot catch (a test past its time limit) leaves its root
  # behind, in memory until the machine restarts: each root names the process that made it, and
  # the next session removes the roots whose process has gone.
  for old in "$base"/vusk-test.*; do
    [ -f "$old/owner" ] || continue
    [ -d "/proc/$(cat "$old/owner" 2>/dev/null)" ] || rm -rf "$old" 2>/dev/null || true
  done
  root=$(mktemp -d "$base/vusk-test.XXXXXX")
  echo $$ > "$root/owner"
  pids=()
  cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$root"
  }
  trap cleanup EXIT
  export HOME="$root/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset QX_VUSK_SOCKET QX_VUSK_PAIRING_TOKEN QX_VUSK_AUTOAPPROVE DBUS_SESSION_BUS_ADDRESS

  if [ "$want_x" = 1 ]; then
    exec 3<> "$root/display"
    Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp -auth /dev/null >"$root/xvfb.log" 2>&1 &
    pids+=($!)
    # Each wait below ends on the event itself; the bounds only matter when something is broken
    # (a loaded machine can take seconds to start a server).
    for _ in $(seq 1 600); do
      num=$(head -n1 "$root/display" 2>/dev/null || true)
      [ -n "$num" ] && break
      sleep 0.05
    done
    exec 3>&-
    [ -n "${num:-}" ] || { echo "run-test.sh: Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$num" QT_QPA_PLATFORM=xcb
    if [ "$want_wm" = 1 ]; then
      openbox --sm-disable >"$root/wm.log" 2>&1 &
      pids+=($!)
      # The window manager is there once it has announced itself on the root window.
      wm=0
      for _ in $(seq 1 600); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { wm=1; break; }
        sleep 0.05
      done
      [ "$wm" = 1 ] || { echo "run-test.sh: openbox did not start" >&2; cat "$root/wm.log" >&2; exit 1; }
    fi
  else
    unset DISPLAY
    export QT_QPA_PLATFORM=offscreen
  fi
  export QT_QUICK_BACKEND=software
  export VUSK_TEST_INNER=1 VUSK_WANT_KEYRING=$want_keyring
  set +e
  dbus-run-session --config-file="$(dirname "$0")/dbus-session.conf" -- "$0" --inner "$@"
  rc=$?
  set -e
  exit $rc
fi

# Inside the private session bus.
if [ "${VUSK_WANT_KEYRING:-1}" = 1 ]; then
  printf pw | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  trap 'kill $keyring 2>/dev/null || true' EXIT
  for _ in $(seq 1 600); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.05
  done
fi
set +e
"$@"
rc=$?
exit $rc
