# Sourced by the X screen checks: shows a test program's window under Wine
# and takes an X screenshot of it while the program waits.
#   x_screen_shoot WINE-RUN PROGRAM FILTER DIR-VARIABLE GEOMETRY TENTHS
# The program runs the tests of FILTER with DIR-VARIABLE set to a working
# folder ($work, removed on exit); it writes "ready" there when its window
# shows and waits for "taken". The screenshot of GEOMETRY (WxH+X+Y) is left
# in $work/screen.png, the program's output is printed; non-zero when the
# window never got ready (within TENTHS tenths of a second) or the program
# failed.
x_screen_shoot() {
  local wine_run=$1 program=$2 filter=$3 variable=$4 geometry=$5 tenths=$6 pid rc
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export "$variable=Z:$work"
  "$wine_run" "$program" --gtest_filter="$filter" >"$work/run.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 "$tenths"); do
    [[ -e $work/ready ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -e $work/ready ]]; then
    cat "$work/run.log"; echo "check_screen: the view never got ready" >&2; kill "$pid" 2>/dev/null; return 1
  fi
  sleep 1
  import -window root -crop "$geometry" +repage "$work/screen.png"
  touch "$work/taken"
  wait "$pid"; rc=$?
  cat "$work/run.log"
  [[ $rc == 0 ]] || { echo "check_screen: the test program failed" >&2; return 1; }
}
