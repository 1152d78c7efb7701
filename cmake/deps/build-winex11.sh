#!/usr/bin/env bash
# Rebuilds Wine's X11 driver (only its unix side, winex11.so) from the
# Debian source of the installed Wine with our patch on top, and lays it out
# as a Wine dll folder:
#   PREFIX/winex11.drv                 the machine's own PE part
#   PREFIX/x86_64-unix/winex11.so      the rebuilt unix part
#   build-winex11.sh PREFIX WORKDIR
# Debian's Wine 8.0 draws a Direct3D child window whose ancestors have no X
# window of their own into drawable 0, so it never shows on the screen;
# cmake/deps/wine-winex11-child-drawable.patch restores the fallback to the
# top-level window. scripts/wine-env puts the result in front of the
# machine's driver for the test and run scripts only.
set -euo pipefail

PREFIX=$1
WORK=$2
HERE=$(cd "$(dirname "$0")" && pwd)
WINE_LIB=/usr/lib/x86_64-linux-gnu/wine
VERSION=$(dpkg-query -W -f='${Version}' libwine)
JOBS=$(nproc)

log() { printf '[winex11] %s\n' "$*" >&2; }

mkdir -p "$PREFIX" "$WORK"
cd "$WORK"
if [[ ! -f src/.unpacked ]]; then
  log "fetching wine=$VERSION"
  rm -rf src dl; mkdir dl
  (cd dl && apt-get source --download-only "wine=$VERSION" >/dev/null 2>&1) \
    || { log "cannot fetch the source of wine $VERSION"; exit 1; }
  dpkg-source -x dl/*.dsc src >/dev/null
  touch src/.unpacked
fi
cd src
if [[ ! -f .patched ]]; then
  patch -p1 --no-backup-if-mismatch < "$HERE/wine-winex11-child-drawable.patch" >&2
  touch .patched
fi

if [[ ! -f config.status ]]; then
  log "generating headers and configuring"
  # The generated parts that the driver's headers need, made as Debian's
  # build makes them.
  ./debian/scripts/generate server/trace.generated make_requests
  ./debian/scripts/generate server/request.generated make_requests
  ./tools/make_requests
  (cd dlls/opengl32 && ./make_opengl)
  (cd dlls/winevulkan && ./make_vulkan -x /usr/share/vulkan/registry/vk.xml)
  # The Unicode tables that Debian's build generates take minutes and no
  # part of them reaches the driver: empty stand-ins let makedep read every
  # Makefile.in.
  python3 - <<'PY'
import glob, os, re
for mk in glob.glob('**/Makefile.in', recursive=True):
    text = open(mk, errors='replace').read().replace('\\\n', ' ')
    here = os.path.dirname(mk)
    parent = re.search(r'^\s*PARENTSRC\s*=\s*(\S+)', text, re.M)
    for m in re.finditer(r'^\s*[A-Z_]*(?:SRCS|SOURCES)\s*=(.*)$', text, re.M):
        for name in m.group(1).split():
            path = os.path.join(here, name)
            if parent and os.path.exists(os.path.join(here, parent.group(1), name)):
                continue
            if not os.path.exists(path):
                os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
                open(path, 'w').close()
PY
  # The icons that Debian's build links in before makedep looks for them.
  grep -E '^\s+ln -sf \.\./\.\./' debian/rules | sed 's/^\s*//' | sh
  ln -sf /usr/share/autoconf/build-aux/config.sub tools/config.sub
  ln -sf /usr/share/autoconf/build-aux/config.guess tools/config.guess
  autoheader && autoconf
  ./configure --enable-win64 --without-mingw --disable-tests \
    --without-alsa --without-capi --without-cups --without-dbus --without-fontconfig \
    --without-freetype --without-gettext --without-gphoto --without-gnutls --without-gssapi \
    --without-gstreamer --without-krb5 --without-netapi --without-openal --without-opencl \
    --without-pcap --without-pulse --without-sane --without-sdl --without-udev --without-unwind \
    --without-usb --without-v4l2 --without-oss --without-inotify --without-ldap --without-osmesa \
    --without-pcsclite --without-coreaudio --without-cms \
    CFLAGS="-g -O2 -Wno-array-bounds -Wno-unused-function -Wno-format" > "$WORK/configure.log" 2>&1 \
    || { tail -n 30 "$WORK/configure.log" >&2; exit 1; }
fi

log "compiling winex11.so"
# Only the driver's unix objects; it links against the machine's own
# win32u.so and ntdll.so, which is what the installed driver does too.
objs=$(make -s -n dlls/winex11.drv/winex11.so 2>/dev/null \
       | grep -o 'dlls/winex11\.drv/[a-z0-9_]*\.o' | sort -u)
[[ -n $objs ]] || { log "no objects of winex11.so in the makefile"; exit 1; }
make -j "$JOBS" $objs > "$WORK/make.log" 2>&1 || { tail -n 30 "$WORK/make.log" >&2; exit 1; }
libs=$(sed -n 's/^X_LIBS *= *//p' Makefile)
extra=$(sed -n 's/^X_EXTRA_LIBS *= *//p' Makefile)
gcc -shared -Wl,-soname,winex11.so -Wl,-Bsymbolic -Wl,-z,defs -o "$WORK/winex11.so" $objs \
  "$WINE_LIB/x86_64-unix/win32u.so" "$WINE_LIB/x86_64-unix/ntdll.so" $libs $extra -lpthread -lm

mkdir -p "$PREFIX/x86_64-unix"
cp "$WINE_LIB/x86_64-windows/winex11.drv" "$PREFIX/winex11.drv"
cp "$WORK/winex11.so" "$PREFIX/x86_64-unix/winex11.so"
echo "$VERSION" > "$PREFIX/wine-version"
