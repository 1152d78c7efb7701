#!/usr/bin/env bash
# Cross-builds the libraries that Debian ships only as sources for the
# Windows x64 build and installs them, static, into one prefix.
#   build-win64.sh PREFIX WORKDIR
set -euo pipefail

PREFIX=$1
WORK=$2
HERE=$(cd "$(dirname "$0")" && pwd)
TOOLCHAIN=$HERE/../toolchain-win64.cmake
JOBS=$(nproc)
TRIPLE=x86_64-w64-mingw32
SYSROOT=/usr/$TRIPLE

mkdir -p "$PREFIX" "$WORK"
cd "$WORK"

log() { printf '[deps] %s\n' "$*" >&2; }

# Fetches the Debian source package $1 whose upstream version is $2 and
# unpacks its main upstream tarball into $WORK/$1; prints that folder.
fetch() {
  local pkg=$1 upstream=$2 dir=$WORK/$1
  if [[ -d $dir/.unpacked ]]; then echo "$dir"; return; fi
  mkdir -p "$WORK/dl-$pkg"
  local tarball
  tarball=$(ls "$WORK/dl-$pkg"/*.orig.tar.* 2>/dev/null | grep -v '\.orig-' | grep -v '\.asc$' | head -n1 || true)
  if [[ -z $tarball ]]; then
    local versions ok=0
    versions=$(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -u -r)
    for v in $versions; do
      local up=${v#*:}; up=${up%-*}; up=${up%+*}
      [[ $up == "$upstream"* ]] || continue
      log "fetching $pkg=$v"
      if (cd "$WORK/dl-$pkg" && apt-get source --download-only "$pkg=$v" >/dev/null 2>&1); then ok=1; break; fi
      # A mirror may lack the Debian part of a version; the upstream tarball is all we use.
      if ls "$WORK/dl-$pkg"/*.orig.tar.* 2>/dev/null | grep -v '\.orig-' | grep -qv '\.asc$'; then ok=1; break; fi
    done
    [[ $ok == 1 ]] || { log "cannot fetch the source of $pkg $upstream"; exit 1; }
    tarball=$(ls "$WORK/dl-$pkg"/*.orig.tar.* | grep -v '\.orig-' | grep -v '\.asc$' | head -n1)
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  tar -xf "$tarball" -C "$dir" --strip-components=1
  mkdir -p "$dir/.unpacked"
  echo "$dir"
}

# The libraries name their sources relative to the work folder (a program
# that links them names no folder of the machine that built it). The map
# goes in through a file every project reads first, not the flags, which a
# library may keep as text (OpenCV's build information).
MAP_FLAGS="-ffile-prefix-map=$WORK/="
mkdir -p "$WORK"
echo "add_compile_options(\"\$<\$<COMPILE_LANGUAGE:C,CXX>:$MAP_FLAGS>\")" >"$WORK/file-names.cmake"

cmake_build() {
  local name=$1 src=$2; shift 2
  log "building $name"
  cmake -S "$src" -B "$WORK/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DLENSMARK_WIN64_DEPS="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PROJECT_INCLUDE="$WORK/file-names.cmake" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_INCLUDE_DIR=$SYSROOT/include \
    -DZLIB_LIBRARY=$SYSROOT/lib/libz.a \
    "$@" > "$WORK/build-$name.log" 2>&1 || { tail -n 40 "$WORK/build-$name.log" >&2; exit 1; }
  cmake --build "$WORK/build-$name" -j "$JOBS" >> "$WORK/build-$name.log" 2>&1 || { tail -n 40 "$WORK/build-$name.log" >&2; exit 1; }
  cmake --install "$WORK/build-$name" --prefix "$PREFIX" >> "$WORK/build-$name.log" 2>&1 || { tail -n 40 "$WORK/build-$name.log" >&2; exit 1; }
}

version_of() { awk -v p="$1" '$1 == p {print $2}' "$HERE/versions.txt"; }

src=$(fetch freetype "$(version_of freetype)")
cmake_build freetype "$src" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON

src=$(fetch libpng1.6 "$(version_of libpng1.6)")
cmake_build libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON

src=$(fetch libjpeg-turbo "$(version_of libjpeg-turbo)")
cmake_build libjpeg "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm

src=$(fetch pugixml "$(version_of pugixml)")
cmake_build pugixml "$src" -DPUGIXML_BUILD_TESTS=OFF

# minizip: the contrib folder of zlib, built against the mingw zlib.
src=$(fetch zlib "$(version_of zlib)")
log "building minizip"
mkdir -p "$WORK/build-minizip" "$PREFIX/include/minizip" "$PREFIX/lib"
(
  cd "$WORK/build-minizip"
  rm -f ./*.o
  for f in ioapi unzip zip iowin32 mztools; do
    $TRIPLE-gcc-posix -O2 $MAP_FLAGS -I"$SYSROOT/include" -c "$src/contrib/minizip/$f.c" -o "$f.o"
  done
  rm -f libminizip.a
  $TRIPLE-ar rcs libminizip.a ./*.o
)
cp "$WORK/build-minizip/libminizip.a" "$PREFIX/lib/"
cp "$src"/contrib/minizip/{ioapi.h,unzip.h,zip.h,iowin32.h,mztools.h,crypt.h} "$PREFIX/include/minizip/"

# libxlsxwriter for the report library's spreadsheets, zipping through the
# minizip above (one copy of its symbols in a program). Its check of minizip
# reads zlib.h beside minizip's headers, which is the sysroot's.
src=$(fetch libxlsxwriter "$(version_of libxlsxwriter)")
cmake_build libxlsxwriter "$src" -DUSE_SYSTEM_MINIZIP=ON -DUSE_DTOA_LIBRARY=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DMINIZIP_INCLUDE_DIR=$SYSROOT/include -DMINIZIP_LIBRARY="$PREFIX/lib/libminizip.a" \
  -DCMAKE_C_FLAGS="-I$PREFIX/include" -DCMAKE_CXX_FLAGS="-I$PREFIX/include"

cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# The program calls OpenCV for one geometric routine: the per-CPU dispatch
# variants of the pixel kernels would only lengthen the build. Its build
# information, which the library carries, names the prefix it was configured
# for: a neutral one, the files installed into the cache all the same.
src=$(fetch opencv "$(version_of opencv)")
cmake_build opencv "$src" -DCPU_DISPATCH= -DBUILD_LIST=core,imgproc -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF \
  -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DBUILD_ZLIB=OFF -DWITH_ADE=OFF -DWITH_PROTOBUF=OFF \
  -DCV_TRACE=OFF -DWITH_FFMPEG=OFF -DWITH_MSMF=OFF -DWITH_DSHOW=OFF -DWITH_WIN32UI=OFF \
  -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF \
  -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF -DWITH_IMGCODEC_HDR=OFF -DWITH_QUIRC=OFF -DWITH_DIRECTX=OFF \
  -DBUILD_JAVA=OFF -DBUILD_opencv_python2=OFF -DBUILD_opencv_python3=OFF -DBUILD_DOCS=OFF \
  -DOPENCV_GENERATE_PKGCONFIG=OFF -DBUILD_WITH_STATIC_CRT=OFF -DOPENCV_ENABLE_NONFREE=OFF \
  -DCMAKE_INSTALL_PREFIX=/opencv

log "done"
