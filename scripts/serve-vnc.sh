#!/usr/bin/env bash
# Serves a program's window over VNC on a machine without a display:
#
#   scripts/serve-vnc.sh PROGRAM [ARGS...]
#
# The program runs on its own X server, TigerVNC's Xvnc (the program draws
# through xcb as on a desktop). Xvnc listens on the loopback interface only
# and asks every viewer for the VNC password; no viewer gets in without it.
# The password is made at random on first use and kept in
# ~/.config/starvane/vnc-passwd (vncpasswd's format, mode 0600), its plain
# text beside it in vnc-passwd.txt (mode 0600), and printed once when made.
# The X display itself takes only clients that hold its cookie, so other
# local users cannot type into the program through it either.
#
# STARVANE_VNC_PORT     VNC port (5900)
# STARVANE_WEB=1        also the browser view: noVNC through websockify
# STARVANE_WEB_PORT     its port (6080)
# STARVANE_VNC_LISTEN   listen on this address instead of loopback only
#                       (the password is asked for all the same)
#
# The servers stop when the program exits; the program's exit status is
# this script's.
set -euo pipefail

vnc_port=${STARVANE_VNC_PORT:-5900}
web_port=${STARVANE_WEB_PORT:-6080}
listen=${STARVANE_VNC_LISTEN:-}
listen=${listen#[}
listen=${listen%]}
config=${XDG_CONFIG_HOME:-$HOME/.config}/starvane
passwd_file=$config/vnc-passwd
novnc=/usr/share/novnc

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi
for tool in Xvnc vncpasswd xauth; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: bash scripts/setup-deps.sh installs it." >&2
    exit 1
  fi
done
if [ "${STARVANE_WEB:-0}" = 1 ] && { ! command -v websockify >/dev/null || [ ! -f $novnc/vnc.html ]; }; then
  echo "websockify or noVNC is missing: bash scripts/setup-deps.sh installs them." >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/starvane-vnc-XXXXXX")
xvnc_pid=
web_pid=
program_pid=
# shellcheck disable=SC2317 # called by the trap
stop_servers() {
  for pid in $program_pid $web_pid $xvnc_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_servers EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The password: made on first use, kept private. VNC passwords are at most
# eight characters; 8 of 62 letters and digits are about 47 bits.
new_password=
ensure_password() {
  (umask 077 && mkdir -p "$config")
  if [ ! -s "$passwd_file" ]; then
    new_password=$(
      set +o pipefail
      LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 8
    )
    (
      umask 077
      printf '%s\n' "$new_password" | vncpasswd -f >"$passwd_file.new"
      mv -f "$passwd_file.new" "$passwd_file"
      printf '%s\n' "$new_password" >"$passwd_file.txt"
    )
  fi
  # Readable by its owner only, whoever made it.
  chmod 600 "$passwd_file"
  if [ -e "$passwd_file.txt" ]; then chmod 600 "$passwd_file.txt"; fi
}

# A cookie for the X display, so that only the program (and whoever holds
# the cookie file, readable by this user only) may connect to it.
make_cookie_file() {
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  export XAUTHORITY=$work/Xauthority
  (umask 077 && : >"$XAUTHORITY")
  # Xvnc reads every cookie in the file whatever display it names.
  xauth -q -f "$XAUTHORITY" add ":0" MIT-MAGIC-COOKIE-1 "$cookie"
}

start_xvnc() {
  # -localhost: loopback only (127.0.0.1 and ::1), and only local peers.
  local where=(-localhost)
  if [ -n "$listen" ]; then where=(-interface "$listen"); fi
  Xvnc -displayfd 3 3>"$work/display" -auth "$XAUTHORITY" -nolisten tcp -noreset \
    -geometry 1024x768 -depth 24 -desktop Starvane \
    -rfbport "$vnc_port" "${where[@]}" \
    -SecurityTypes VncAuth -PasswordFile "$passwd_file" \
    >"$work/xvnc.log" 2>&1 &
  xvnc_pid=$!
  for _ in $(seq 100); do
    if grep -q . "$work/display" 2>/dev/null && grep -q 'Listening for VNC' "$work/xvnc.log"; then
      display=:$(head -1 "$work/display")
      xauth -q -f "$XAUTHORITY" add "$display" MIT-MAGIC-COOKIE-1 "$cookie"
      return 0
    fi
    kill -0 "$xvnc_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "The VNC server did not start:" >&2
  sed 's/^/  /' "$work/xvnc.log" >&2
  return 1
}

start_web() {
  local host=127.0.0.1
  if [ -n "$listen" ]; then host=$listen; fi
  websockify --web "$novnc" "[$host]:$web_port" "127.0.0.1:$vnc_port" \
    >"$work/websockify.log" 2>&1 &
  web_pid=$!
  for _ in $(seq 100); do
    if ss -Hltn "sport = :$web_port" 2>/dev/null | grep -q .; then return 0; fi
    kill -0 "$web_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "The browser view did not start:" >&2
  sed 's/^/  /' "$work/websockify.log" >&2
  return 1
}

tell_how_to_connect() {
  echo "No display here: Starvane is served over VNC (password required)."
  if [ -n "$listen" ]; then
    echo "VNC listens on $listen port $vnc_port; the traffic is not encrypted."
  else
    echo "VNC listens on this machine's loopback interface only, port $vnc_port. From"
    echo "your computer, tunnel it over SSH and point a VNC viewer at the tunnel:"
    echo "  ssh -L $vnc_port:localhost:$vnc_port $(hostname)"
    echo "  then connect the viewer to localhost:$vnc_port"
  fi
  if [ -n "$web_pid" ]; then
    if [ -n "$listen" ]; then
      local shown=$listen
      case $listen in
        0.0.0.0 | ::) shown=$(hostname) ;;
        *:*) shown="[$listen]" ;;
      esac
      echo "Browser view: http://$shown:$web_port/vnc.html"
    else
      echo "Browser view: http://localhost:$web_port/vnc.html (tunnel it as well:"
      echo "  ssh -L $web_port:localhost:$web_port $(hostname))"
    fi
  fi
  if [ -n "$new_password" ]; then
    echo "VNC password (made now, shown this once): $new_password"
    echo "  It is kept in $passwd_file.txt, readable by you only."
  elif [ -e "$passwd_file.txt" ]; then
    echo "VNC password: the one in $passwd_file.txt"
  else
    echo "VNC password: the one you set with vncpasswd $passwd_file"
  fi
}

ensure_password
make_cookie_file
start_xvnc
if [ "${STARVANE_WEB:-0}" = 1 ]; then start_web; fi
tell_how_to_connect

# In the background, so that a signal to this script ends the program too.
env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
