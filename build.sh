#!/usr/bin/env bash
# Builds the system and runs its tests, installs it, or makes its Debian package.
#   ./build.sh test    install what the build and the tests need, build with the sanitizers, run
#                      every test
#   ./build.sh build   install what the build and the tests need, build the plain debug
#                      configuration
#   ./build.sh install [--prefix DIR]
#                      install what the programs need to build and to run, build them optimised
#                      without the tests (build-install/), install them into ~/.local (or DIR) and
#                      register them for the user; then say what is left to do for an appliance
#   ./build.sh package the same optimised build, made into the Debian package orvane (in
#                      build-install/) and checked with lintian; the last line of output is the
#                      package's path
#   ./build.sh fuzz [seconds]  install clang, build the fuzz targets and their seeds, and run each a
#                      while (10 s) from its seeds; a crash or undefined behaviour stops the runs
#   ./build.sh demo [--infrared] [--stay]
#                      build, install into a private root (build/demo), and receive a session of the
#                      simulated appliance into PDF files over a pseudo-terminal (serial IrLAP) or
#                      the infrared stand-in; --stay leaves the broker running with its tray icon
#                      and dialogs (under Xvfb when there is no display) until Ctrl+C ends it
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the programs need to build and to run: the compiler and CMake, the libraries
# they link, and what they load at run time without linking it: Tesseract's English, German and
# French language packs for text recognition and its orientation data (pages turned upright), Qt's
# translations of its own texts.
PACKAGES=(
    cmake ninja-build g++ pkg-config
    libdeflate-dev libsqlite3-dev libtiff-dev libjpeg-dev
    libtesseract-dev tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-fra tesseract-ocr-osd libleptonica-dev
    libqpdf-dev
    qt6-base-dev qt6-translations-l10n
)
# Only for the tests and the benchmarks: GoogleTest and Google Benchmark, zlib (the PDF streams
# inflated), the TIFF and PDF checkers, the `tesseract` program that text recognition is measured
# against, FreeType and the DejaVu fonts for the typed pages, libopenobex2 (an OBEX client of its
# own), and for the tests on a desktop: xvfb gives the end-to-end tests whose broker shows dialogs
# a display of their own, icewm and openbox the window managers, D-Bus the session bus, and Xlib
# with its XTEST extension what those tests see and type there.
TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
    libtiff-tools qpdf poppler-utils tesseract-ocr libfreetype-dev fonts-dejavu-core
    libopenobex2-dev
    dbus-daemon xvfb icewm openbox libx11-dev libxtst-dev
)
# What an installation uses at run time besides: xdg-open, which opens the user guide's pages,
# addresses and folders.
RUNTIME_PACKAGES=(xdg-utils)
# Only for the Debian package: dpkg-shlibdeps (which needs `file`) and lintian.
PACKAGE_TOOLS=(dpkg-dev file lintian)
# Only for the fuzz targets (libFuzzer comes with clang).
FUZZ_PACKAGES=(clang)
# Only for the demo's broker left running without a display.
DEMO_PACKAGES=(xvfb)

install_packages() {
    local missing=()
    for package in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Refuses an install prefix that cannot be used, with the reason: its folders must be folders that
# this user may write (the nearest existing one of each, when they are not there yet), and its
# path must hold no character that the menu entries could not name.
check_prefix() {
    local prefix=$1 folder
    case $prefix in
        *[\"\`\$\\%]*) echo "./build.sh install: the prefix $prefix holds a character a menu entry cannot name" >&2; return 1 ;;
    esac
    for folder in "$prefix/bin" "$prefix/lib/orvane" "$prefix/share/orvane"; do
        while [ ! -e "$folder" ] && [ ! -L "$folder" ]; do folder=$(dirname "$folder"); done
        if [ ! -d "$folder" ]; then
            echo "./build.sh install: cannot install into $prefix: $folder is not a folder" >&2
            return 1
        fi
        if [ ! -w "$folder" ]; then
            echo "./build.sh install: cannot install into $prefix: $folder cannot be written by $(id -un)" >&2
            return 1
        fi
    done
}

# What is left to do for a real appliance once the system is installed into the prefix.
next_steps() {
    local prefix=$1 config=$1/bin/orv-config
    [ "$(command -v orv-config)" != "$config" ] || config=orv-config
    echo
    echo "OV Vellora is installed in $prefix and registered for $(id -un): the broker starts at the next"
    echo "login (or now: $prefix/lib/orvane/OrvIOB1 /BusServer &); OV Vellora Utility and the"
    echo "Save-to-File Assistant are in the applications menu."
    echo
    echo "Next steps for an appliance:"
    if ! id -nG | tr ' ' '\n' | grep -qx dialout; then
        echo "  - On a USB serial adapter the port must be yours to open:"
        echo "      sudo adduser $(id -un) dialout    (then log out and in again)"
    fi
    echo "  - Its port:             $config serial ttyUSB0"
    echo "  - Where documents go:   $config save pdf ~/Documents"
    echo "                          (a PDF file each; mtiff or tiff for TIFF files)"
    echo "  - Searchable PDF files: $config ocr on"
    echo "  Or choose all of it in OV Vellora Utility."
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-test}" in
    test)
        install_packages "${TEST_PACKAGES[@]}"
        cmake --preset asan
        cmake --build --preset asan -j "$jobs"
        ctest --preset asan -j "$jobs"
        ;;
    build)
        install_packages "${TEST_PACKAGES[@]}"
        cmake --preset dev
        cmake --build --preset dev -j "$jobs"
        ;;
    fuzz)
        install_packages "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
        cmake --preset fuzz
        cmake --build --preset fuzz -j "$jobs" --target fuzz_all
        for target in build-fuzz/bin/Fuzz*; do
            name=$(basename "$target")
            corpus="build-fuzz/corpus/$name"
            mkdir -p "$corpus"
            # New finds go to the corpus; the seeds the build wrote are read as well.
            seeds=()
            [ -d "build-fuzz/seeds/$name" ] && seeds=("build-fuzz/seeds/$name")
            ASAN_OPTIONS=verify_asan_link_order=0 \
                "$target" -max_total_time="${2:-10}" -artifact_prefix=build-fuzz/ "$corpus" "${seeds[@]}"
        done
        ;;
    demo)
        shift
        stay=false
        for option in "$@"; do
            case $option in
                --infrared) ;;
                --stay) stay=true ;;
                *) echo "usage: $0 demo [--infrared] [--stay]" >&2; exit 2 ;;
            esac
        done
        extra=()
        if $stay && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then extra=("${DEMO_PACKAGES[@]}"); fi
        install_packages "${TEST_PACKAGES[@]}" "${extra[@]}"
        cmake --preset dev
        cmake --build --preset dev -j "$jobs"
        # A private installation: its own registry, temporary and device folders, and its own
        # desktop entries, so nothing of the user's is touched.
        root=$PWD/build/demo
        rm -rf "$root"
        mkdir -p "$root"
        export ORV_ROOT=$root XDG_DATA_HOME=$root/share XDG_CONFIG_HOME=$root/config
        cmake --install build --prefix "$root/prefix" > "$root/install.log"
        echo "installed into $root/prefix (log: $root/install.log)"
        demo=(build/bin/OrvDemo --programs "$root/prefix/lib/orvane" "$@")
        if $stay && [ ${#extra[@]} -gt 0 ]; then
            xvfb-run -a "${demo[@]}"
        else
            $stay || export QT_QPA_PLATFORM=offscreen
            "${demo[@]}"
        fi
        ;;
    install)
        shift
        prefix=$HOME/.local
        while [ $# -gt 0 ]; do
            case $1 in
                --prefix) [ $# -ge 2 ] || { echo "usage: $0 install [--prefix DIR]" >&2; exit 2; }; prefix=$2; shift 2 ;;
                --prefix=*) prefix=${1#--prefix=}; shift ;;
                *) echo "usage: $0 install [--prefix DIR]" >&2; exit 2 ;;
            esac
        done
        prefix=$(realpath -m -- "$prefix")
        check_prefix "$prefix"
        install_packages "${RUNTIME_PACKAGES[@]}"
        cmake --preset install
        cmake --build --preset install -j "$jobs"
        # The install step registers the programs for the user (orv-setup register).
        if ! cmake --install build-install --prefix "$prefix" > build-install/install.log 2>&1; then
            cat build-install/install.log >&2
            exit 1
        fi
        echo "installed into $prefix (log: build-install/install.log)"
        next_steps "$prefix"
        ;;
    package)
        install_packages "${PACKAGE_TOOLS[@]}"
        cmake --preset install
        cmake --build --preset install -j "$jobs"
        rm -f build-install/orvane_*.deb
        (cd build-install && cpack -G DEB)
        deb=$(ls build-install/orvane_*.deb)
        # Errors fail the command; warnings and notes are shown.
        lintian --fail-on error "$deb"
        echo "$PWD/$deb"
        ;;
    *)
        echo "usage: $0 [test|build|install [--prefix DIR]|package|demo [--infrared] [--stay]|fuzz [seconds]]" >&2
        exit 2
        ;;
esac
