#!/usr/bin/env bash
# Builds the Windows dependencies from Debian's source packages with mingw-w64 into
#   build/windows/deps         (the prefix the Windows build is configured with)
# Sources come through a private APT configuration under build/windows/apt, so the
# machine's own APT settings stay as they are. Each library is built once; a rerun
# only checks the stamps. Usage: scripts/windows-deps.sh [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${1:-$(nproc)}
BASE=$ROOT/build/windows
PREFIX=$BASE/deps
SRC=$BASE/deps-src
HOST=x86_64-w64-mingw32
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
START=$SECONDS
mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig" "$SRC" "$PREFIX/stamps"
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar RANLIB=$HOST-ranlib RC=$HOST-windres

# apt-get with its lists and cache under the build folder and Debian's deb-src lines.
APT_DIR=$BASE/apt
apt_private() {
    apt-get -o Dir::Etc::SourceList="$APT_DIR/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" \
        -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)" "$@"
}

# Unpacks Debian's upstream tarball of a source package into $SRC/<pkg>; prints the folder.
# The Debian packaging itself is not needed: every library is configured for mingw here.
source_of() {
    local pkg=$1 dir=$SRC/$1
    if [[ ! -f $dir/.unpacked ]]; then
        if ! compgen -G "$SRC/${pkg}_*.orig.tar.*" >/dev/null; then
            if [[ ! -f $APT_DIR/lists/.fetched ]]; then
                mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
                local suite
                for suite in "debian bookworm" "debian bookworm-updates" "debian-security bookworm-security"; do
                    echo "deb-src http://deb.debian.org/${suite% *} ${suite#* } main"
                done >"$APT_DIR/sources.list"
                apt_private update -qq >&2
                touch "$APT_DIR/lists/.fetched"
            fi
            # The Debian diff of a security update may be missing from a mirror; the
            # upstream tarball is what is used.
            (cd "$SRC" && apt_private source --download-only -qq "$pkg" >/dev/null 2>&1) || true
        fi
        local tarball
        tarball=$(compgen -G "$SRC/${pkg}_*.orig.tar.*" | grep -v '\.asc$' | head -n 1) ||
            { echo "source package $pkg could not be downloaded" >&2; exit 1; }
        rm -rf "$dir" && mkdir -p "$dir"
        tar -xf "$tarball" -C "$dir" --strip-components=1
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

done_already() { [[ -f $PREFIX/stamps/$1 ]]; }
mark_done() { touch "$PREFIX/stamps/$1"; echo "  $1 ready ($((SECONDS - START)) s)"; }

cmake_lib() {  # cmake_lib <source dir> <cmake args...>
    local dir=$1; shift
    cmake -S "$dir" -B "$dir/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DTERVANE_WINDOWS_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >"$dir/_cmake.log" 2>&1 ||
        { cat "$dir/_cmake.log" >&2; exit 1; }
    cmake --build "$dir/_build" -j "$JOBS" >"$dir/_build.log" 2>&1 ||
        { tail -n 40 "$dir/_build.log" >&2; exit 1; }
    cmake --install "$dir/_build" >/dev/null
}

echo "== Windows dependencies into $PREFIX"

# Header-only libraries are the same for every target.
for h in nlohmann boost firebird ibase.h iberror.h; do
    [[ -e $PREFIX/include/$h ]] || ln -s "/usr/include/$h" "$PREFIX/include/$h"
done
mkdir -p "$PREFIX/share/cmake"
[[ -e $PREFIX/share/cmake/nlohmann_json ]] ||
    ln -s /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/nlohmann_json"

if ! done_already openssl; then
    d=$(source_of openssl)
    (cd "$d" && ./Configure mingw64 --cross-compile-prefix= --prefix="$PREFIX" --libdir=lib \
        no-shared no-tests >"$d/_configure.log" 2>&1 &&
        make -j "$JOBS" build_libs >"$d/_build.log" 2>&1 &&
        make install_dev >/dev/null 2>&1) || { tail -n 40 "$d/_build.log" >&2; exit 1; }
    mark_done openssl
fi

if ! done_already curl-sem-ca; then
    # One DLL holding OpenSSL, named as the program folder expects: Schannel refuses the
    # banks' PEM client certificates. File names reach it as UTF-8. No CA file or folder of
    # this build machine: on Windows the trusted roots are the system's certificate store.
    d=$(source_of curl)
    cmake_lib "$d" -DBUILD_SHARED_LIBS=ON -DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
        -DOPENSSL_ROOT_DIR="$PREFIX" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF \
        -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON \
        -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -static"
    cp "$PREFIX/bin/libcurl.dll" "$PREFIX/bin/libcurl-x64.dll"
    mark_done curl-sem-ca
fi

if ! done_already sqlite3; then
    # The amalgamation is generated on the build machine (tclsh), then cross-compiled.
    d=$(source_of sqlite3)
    (cd "$d" && mkdir -p _amal && cd _amal &&
        env -u CC -u CXX -u AR -u RANLIB -u RC ../configure >"$d/_build.log" 2>&1 &&
        env -u CC -u CXX -u AR -u RANLIB -u RC make -j "$JOBS" sqlite3.c >>"$d/_build.log" 2>&1) ||
        { tail -n 40 "$d/_build.log" >&2; exit 1; }
    $CC -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -c "$d/_amal/sqlite3.c" -o "$d/_amal/sqlite3.o"
    rm -f "$PREFIX/lib/libsqlite3.a"
    $AR rcs "$PREFIX/lib/libsqlite3.a" "$d/_amal/sqlite3.o"
    cp "$d/_amal/sqlite3.h" "$d/_amal/sqlite3ext.h" "$PREFIX/include/"
    mark_done sqlite3
fi

if ! done_already libpng; then
    d=$(source_of libpng1.6)
    cmake_lib "$d" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    mark_done libpng
fi

if ! done_already libharu; then
    d=$(source_of libharu)
    cmake_lib "$d" -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DLIBHPDF_EXAMPLES=OFF \
        -DPNG_PNG_INCLUDE_DIR="$PREFIX/include" -DPNG_LIBRARY="$PREFIX/lib/libpng16.a"
    # Its install copies zlib's import library, which would make the programs need zlib1.dll.
    rm -f "$PREFIX/lib/libz.dll.a"
    mark_done libharu
fi

if ! done_already qrencode; then
    d=$(source_of qrencode)
    cmake_lib "$d" -DWITH_TOOLS=OFF -DWITH_TESTS=OFF
    mark_done qrencode
fi

if ! done_already fmt; then
    d=$(source_of fmtlib)
    cmake_lib "$d" -DFMT_TEST=OFF -DFMT_DOC=OFF
    mark_done fmt
fi

if ! done_already utf8proc; then
    d=$(source_of utf8proc)
    cmake_lib "$d"
    cat >"$PREFIX/lib/pkgconfig/libutf8proc.pc" <<EOF
prefix=$PREFIX
Name: libutf8proc
Description: UTF8 processing
Version: 2.8.0
Cflags: -I\${prefix}/include -DUTF8PROC_STATIC
Libs: -L\${prefix}/lib -lutf8proc
EOF
    mark_done utf8proc
fi

if ! done_already googletest; then
    d=$(source_of googletest)
    cmake_lib "$d" -Dgtest_disable_pthreads=OFF
    mark_done googletest
fi

# Qt 6 for the window module: static, widgets only, built with the build machine's Qt tools.
# The install is cached outside the clone, keyed on the Qt version, the flags and the
# compiler, so other clones and later runs on this machine reuse it (14 minutes on 2 cores).
QT_FLAGS=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
    -DFEATURE_vulkan=OFF
    # Debian's tarball has no wintab; the platform plugin links only with both DirectWrite
    # and Direct2D or neither: GDI fonts.
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF
    -DFEATURE_harfbuzz=OFF -DFEATURE_jpeg=OFF -DFEATURE_textmarkdownreader=OFF
    # The offscreen platform the tests run on needs freetype.
    -DFEATURE_testlib=ON -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_doubleconversion=OFF
    # Widgets and facilities the windows do not use, a tenth less to compile. The Vista
    # style needs the input dialog and the dock widget.
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_filedialog=OFF
    -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF -DFEATURE_wizard=OFF
    -DFEATURE_progressdialog=OFF -DFEATURE_errormessage=OFF -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF -DFEATURE_toolbox=OFF -DFEATURE_undocommand=OFF
    -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF -DFEATURE_undoview=OFF
    -DFEATURE_columnview=OFF -DFEATURE_accessibility=OFF -DFEATURE_pdf=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_movie=OFF
    -DFEATURE_splashscreen=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF
    -DFEATURE_keysequenceedit=OFF -DFEATURE_fscompleter=OFF -DFEATURE_filesystemmodel=OFF
    -DFEATURE_syntaxhighlighter=OFF -DFEATURE_whatsthis=OFF -DFEATURE_tablewidget=OFF
    -DFEATURE_treewidget=OFF -DFEATURE_listwidget=OFF -DFEATURE_statusbar=OFF
    -DFEATURE_sessionmanager=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_scroller=OFF
    -DFEATURE_gestures=OFF)
qt_key=$(printf '%s\n' "${QT_FLAGS[@]}" "$($CXX --version | head -n 1)" | sha256sum | cut -c1-12)
QT_CACHE=${TERVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tervane-agent}/qt-6.4.2-$qt_key
if [[ ! -f $QT_CACHE/.complete ]]; then
    mkdir -p "$(dirname "$QT_CACHE")"
    # Another clone building the same Qt: wait for it, then use its install.
    exec 9>"$QT_CACHE.lock"
    flock 9
    if [[ ! -f $QT_CACHE/.complete ]]; then
        echo "  building Qt 6 into $QT_CACHE"
        d=$(source_of qt6-base)
        rm -rf "$QT_CACHE" "$PREFIX/qt"
        cmake_lib "$d" -DCMAKE_INSTALL_PREFIX="$QT_CACHE" "${QT_FLAGS[@]}"
        # The build tree is 2 GB; the cached install is what the builds use. A failed build
        # keeps it, to go on from where it stopped.
        rm -rf "$d/_build"
        touch "$QT_CACHE/.complete"
    fi
    exec 9>&-
fi
ln -sfn "$QT_CACHE" "$PREFIX/qt"
echo "  qt ready ($((SECONDS - START)) s)"

echo "== Windows dependencies ready in $((SECONDS - START)) s"
