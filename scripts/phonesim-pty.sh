# Sourced by the run scripts: start_phone_simulator PHONESIM [OPTIONS] SCENARIO starts
# the phone simulator on a pty under $NUV_ROOT/run, keeps its input open
# through a FIFO until the script ends (then stops it), and sets $pty to the
# pty's path; it ends the script when the simulator does not start.
start_phone_simulator() {
  fifo="$NUV_ROOT/run/phonesim.in"
  out="$NUV_ROOT/run/phonesim.out"
  rm -f "$fifo" "$out"
  mkfifo "$fifo"
  simulator=$1
  shift
  "$simulator" --log "$NUV_ROOT/run/phonesim.log" "$@" <"$fifo" >"$out" &
  sim=$!
  exec 3>"$fifo"
  trap stop_phone_simulator EXIT INT TERM
  pty=""
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    pty=$(head -n 1 "$out" 2>/dev/null || true)
    [ -n "$pty" ] && break
    sleep 0.25
  done
  if [ -z "$pty" ]; then
    echo "run: the phone simulator did not start (see $NUV_ROOT/run/phonesim.log)." >&2
    exit 1
  fi
  echo "run: the phone simulator is on $pty (COM9) under $NUV_ROOT"
}

stop_phone_simulator() {
  exec 3>&-
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -f "$fifo"
}
