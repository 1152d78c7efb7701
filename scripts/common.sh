# Shared settings of the project's scripts (sourced, not run).
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_CACHE=${LENSMARK_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lensmark-deps}

# The prefix of the cross-built win64 dependencies, keyed by the version list
# and the recipe that built them.
deps_prefix() {
  local key
  key=$(cat "$ROOT/cmake/deps/versions.txt" "$ROOT/cmake/deps/build-win64.sh" "$ROOT/cmake/toolchain-win64.cmake" \
        | sha256sum | cut -c1-16)
  echo "$DEPS_CACHE/win64-$key"
}

# Debian packages from scripts/packages.txt that are not installed (one
# dpkg-query for all of them: the run command asks this before every start).
missing_packages() {
  local wanted
  wanted=$(grep -v '^\s*#' "$ROOT/scripts/packages.txt" | sed 's/\s*$//' | grep -v '^$' | sort -u)
  # shellcheck disable=SC2086
  comm -23 <(echo "$wanted") \
           <(dpkg-query -W -f='${Package}:${Status}\n' $wanted 2>/dev/null \
             | sed -n 's/^\([^:]*\):install ok installed$/\1/p' | sort -u)
}

# Debian's Wine 8.0 (8.0~repack-4) gives a Direct3D child window whose
# ancestors have no X window of their own no drawable, so it never shows on
# the X screen; scripts/bootstrap rebuilds its X11 driver with the fallback
# (cmake/deps/build-winex11.sh) and scripts/wine-run uses it.
wine_needs_winex11() {
  [[ $(dpkg-query -W -f='${Version}' libwine 2>/dev/null) == 8.0~repack-4 ]]
}

# A test program that crashes in a thread of its own ends with a backtrace
# on its error output, instead of Wine's crash dialog waiting on the
# invisible screen for a click that never comes (the test would hang until
# ctest's time-out). Needs the prefix's server running.
wine_crashes_end_quietly() {
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
}

# The DLL overrides of the test prefixes: no .NET or HTML engine (a prefix
# would offer to download them), and no HID bus driver: Wine's winebus.sys
# polls for game controllers and other HID devices all the time, about a
# tenth of a core for every prefix that runs, and no test uses one. (The run
# command keeps it, as a user has it.)
WINE_TEST_OVERRIDES="mscoree,mshtml=;winebus.sys=d"

# The test prefixes draw Direct3D on the calling thread: with Wine's command
# stream thread, the window thread and that thread spin waiting for each
# other on every frame, which on a small, loaded machine costs about a
# quarter more processor per frame of a playing camera. (The run command
# keeps Wine's default, as a user has it.) Needs the prefix's server running.
wine_draws_on_the_calling_thread() {
  wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1
}

# The status scripts/wine-run ends with when the program crashed, whatever
# status Wine gave it: a crash may end with 0, or with 1 like a normal close
# of the measuring program.
WINE_CRASH_STATUS=70

# wine_crash_report FILE: the lines of a Windows program's error output that
# tell it crashed: Wine's report of an unhandled exception, or of an
# assertion (what an abort inside Wine's Unix-side libraries becomes), and
# the C library's own message that precedes such an abort (heap damage,
# stack smashing). Non-zero when there is none.
wine_crash_report() {
  grep -a -E 'wine: (Unhandled |Assertion failed)|(free|malloc|realloc|calloc|munmap_chunk|malloc_consolidate|_int_[a-z]+)\(\): |double free or corruption|corrupted (size|double-linked)|\*\*\* [a-z ]+ \*\*\*: terminated|Fatal glibc error' "$1"
}

# The library scripts/wine-run preloads into the program's Wine process so
# that it knows the program's status also when Wine kills the process while
# it ends (scripts/wine-exit-status.c): built on first use, keyed by its
# source. Prints its path; non-zero when it cannot be built.
wine_exit_status_hook() {
  local src=$ROOT/scripts/wine-exit-status.c dir lib tmp
  dir=$DEPS_CACHE/wine-exit-status-$(sha256sum "$src" | cut -c1-16)
  lib=$dir/wine-exit-status.so
  if [[ ! -f $lib ]]; then
    # Several programs may start at once: each builds its own copy and
    # renames it into place.
    mkdir -p "$dir" 2>/dev/null && tmp=$(mktemp "$dir/.build.XXXXXX" 2>/dev/null) || return 1
    if cc -shared -fPIC -O2 -o "$tmp" "$src" -ldl >/dev/null 2>&1; then
      mv -f "$tmp" "$lib"
    else
      rm -f "$tmp"
      return 1
    fi
  fi
  echo "$lib"
}

# The rebuilt driver, keyed by the installed Wine's version and the recipe.
winex11_prefix() {
  local key
  key=$( { dpkg-query -W -f='${Version}' libwine 2>/dev/null
           cat "$ROOT/cmake/deps/build-winex11.sh" "$ROOT/cmake/deps/wine-winex11-child-drawable.patch"; } \
         | sha256sum | cut -c1-16)
  echo "$DEPS_CACHE/winex11-$key"
}

# program_folder_check BIN: what the program folder lacks of what its list
# (BIN/program-files.txt, written by the build) names, one "  FILE (KIND:
# WHAT)" line each; non-zero when anything, or the list itself, is missing.
program_folder_check() {
  local bin=$1 kind file what status=0
  if [[ ! -f $bin/program-files.txt ]]; then
    echo "  program-files.txt (the list of what the program loads)"
    return 1
  fi
  while IFS='|' read -r kind file what; do
    [[ -n $kind ]] || continue
    if [[ ! -f $bin/$file ]]; then
      echo "  $file ($kind: $what)"
      status=1
    fi
  done <"$bin/program-files.txt"
  return $status
}

# program_servers BIN: the in-process servers the list names, full paths.
program_servers() {
  local kind file what
  while IFS='|' read -r kind file what; do
    [[ $kind == server ]] && echo "$1/$file"
  done <"$1/program-files.txt"
}

# What $DISPLAY offers the programs Wine shows there, as the settings of
# Wine's X11 driver that follow from it: "Managed=Y|N ShowSystray=Y|N".
# Without a window manager (no owner of the WM_S<screen> selection) Wine
# would still hand its windows to one and wait up to two seconds for it each
# time it hides a window; without a system tray (_NET_SYSTEM_TRAY_S<screen>)
# it shows the tray icons in a window of its own at the screen's top left.
x_display_settings() {
  python3 - <<'PY'
import ctypes, ctypes.util, sys
x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultScreen.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
screen = x.XDefaultScreen(display)
def owned(prefix):
    atom = x.XInternAtom(display, ("%s%d" % (prefix, screen)).encode(), 0)
    return "Y" if x.XGetSelectionOwner(display, atom) else "N"
print("Managed=%s ShowSystray=%s" % (owned("WM_S"), owned("_NET_SYSTEM_TRAY_S")))
x.XCloseDisplay(display)
PY
}
