#!/usr/bin/env bash
# Builds the system and runs its tests, installs it, or makes its Debian package.
#   ./build.sh test    install what the build and the tests need, build with the sanitizers, run
#                      every test
#   ./build.sh build   install what the build and the tests need, build the plain debug
#                      configuration
#   ./build.sh install [--prefix DIR]
#                      install what the programs need to build and to run, build them optimised and
#                      hardened without the tests (build-install/), install them stripped into
#                      ~/.local (or DIR) and register them for the user; then say what is left to do
#                      for an appliance
#   ./build.sh uninstall [--prefix DIR]
#                      take the registration back and remove the files the install put into
#                      ~/.local (or DIR), those still as installed
#   ./build.sh package the same optimised build, made into the Debian package orvane (in
#                      build-install/) and checked with lintian; the last line of output is the
#                      package's path
#   ./build.sh fuzz [seconds]  install clang, build the fuzz targets and their seeds with it, and
#                      run the targets a while (10 s) from their seeds, all at once; a crash or
#                      undefined behaviour fails the command
#   ./build.sh demo [--infrared] [--stay]
#                      build the programs optimised with the simulated appliance and without the
#                      tests (build-install/), install them into a private root (build/demo), and
#                      receive a session of the simulated appliance into searchable PDF files over a
#                      pseudo-terminal (serial IrLAP) or the infrared stand-in; --stay leaves the
#                      broker running with its tray icon and dialogs (under Xvfb when there is no
#                      display) until Ctrl+C ends it
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the programs need to build: the compiler and CMake, dpkg-buildflags (Debian's
# hardening flags for the optimised build), the libraries they link.
PACKAGES=(
    cmake ninja-build g++ pkg-config dpkg-dev
    libdeflate-dev libsqlite3-dev libtiff-dev libjpeg-dev
    libtesseract-dev libleptonica-dev libqpdf-dev
    qt6-base-dev
)
# What the programs load at run time without linking it, which the tests need too: Tesseract's
# English, German and French language packs for text recognition and its orientation data (pages
# turned upright), Qt's translations of its own texts.
DATA_PACKAGES=(tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-fra tesseract-ocr-osd qt6-translations-l10n)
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
# What does not work without each package an installation uses at run time.
declare -A WITHOUT=(
    [tesseract-ocr-eng]="PDF documents cannot be made searchable in English"
    [tesseract-ocr-deu]="PDF documents cannot be made searchable in German"
    [tesseract-ocr-fra]="PDF documents cannot be made searchable in French"
    [tesseract-ocr-osd]="pages fed in turned are not shown upright in searchable PDF documents"
    [qt6-translations-l10n]="the texts of Qt's own (file dialogs, the buttons of message boxes) stay English in German and French"
    [xdg-utils]="the help, the user guide's links and the folders of saved documents do not open"
)
# Only for the Debian package: dpkg-shlibdeps (which needs `file`) and lintian.
PACKAGE_TOOLS=(dpkg-dev file lintian)
# Only for the fuzz targets: clang, and its sanitizer runtimes and libFuzzer, which clang only
# recommends.
FUZZ_PACKAGES=(clang libclang-rt-dev)
# Only for the demo, besides what the programs need and the language packs: GoogleTest (the test
# support it is made of), FreeType and the DejaVu fonts for the typed pages, the PDF checkers; and
# for its broker left running without a display, xvfb-run (with xauth, which it runs).
DEMO_PACKAGES=(libgtest-dev libfreetype-dev fonts-dejavu-core qpdf poppler-utils)
DEMO_DISPLAY_PACKAGES=(xvfb xauth)

# The packages named that are not installed, one a line.
missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
    done
}

# install_packages [PACKAGE ...] [--run-time PACKAGE ...]
# Installs what is missing of the build's packages and those named, as root or through sudo. A
# user who can do neither is given the command to ask an administrator for; the build goes on only
# when all that is missing is run-time packages (those after --run-time), with what will not work.
install_packages() {
    local required=("${PACKAGES[@]}") run_time=() missing missing_run_time package
    while [ $# -gt 0 ] && [ "$1" != --run-time ]; do required+=("$1"); shift; done
    [ $# -eq 0 ] || { shift; run_time=("$@"); }
    mapfile -t missing < <(missing_packages "${required[@]}")
    mapfile -t missing_run_time < <(missing_packages "${run_time[@]}")
    missing+=("${missing_run_time[@]}")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Packages to install: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo > /dev/null || ! sudo -v; then
            echo "$(id -un) may not install packages (neither root nor allowed to use sudo). Ask an administrator to run:" >&2
            echo "    apt-get install --no-install-recommends ${missing[*]}" >&2
            if [ ${#missing[@]} -gt ${#missing_run_time[@]} ]; then
                echo "./build.sh: the build needs them; stopped." >&2
                exit 1
            fi
            for package in "${missing_run_time[@]}"; do
                echo "warning: without $package, ${WITHOUT[$package]}" >&2
            done
            echo "Going on without them: the build needs none of them." >&2
            return 0
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The prefix of install and uninstall: ~/.local, or the one given with --prefix, as an absolute path.
parse_prefix() {
    local command=$1 prefix=$HOME/.local
    shift
    while [ $# -gt 0 ]; do
        case $1 in
            --prefix) [ $# -ge 2 ] || { echo "usage: $0 $command [--prefix DIR]" >&2; exit 2; }; prefix=$2; shift 2 ;;
            --prefix=*) prefix=${1#--prefix=}; shift ;;
            *) echo "usage: $0 $command [--prefix DIR]" >&2; exit 2 ;;
        esac
    done
    realpath -m -- "$prefix"
}

# Every program and module of the optimised build made as Debian hardens them: position
# independent (a shared object's ELF type), its relocations read-only and bound at start
# (GNU_RELRO, BIND_NOW), every unit of ours compiled with the stack protector (as the compiler
# recorded its options in the build's debug information; the installed files are stripped).
# _FORTIFY_SOURCE comes with the same flags; lintian checks it in the package.
check_hardening() {
    local file failed=() header segments dynamic producers
    while IFS= read -r -d '' file; do
        header=$(readelf -h "$file" 2> /dev/null) || continue
        segments=$(readelf -lW "$file")
        dynamic=$(readelf -dW "$file")
        producers=$(readelf --debug-dump=info --dwarf-depth=1 "$file" 2> /dev/null | grep "DW_AT_producer.*GNU C" || true)
        if ! grep -q "Type: *DYN" <<< "$header" || ! grep -q GNU_RELRO <<< "$segments" \
            || ! grep -Eq "\((FLAGS|FLAGS_1)\).*NOW" <<< "$dynamic" || [ -z "$producers" ] \
            || [ -n "$(grep -v -e "-fstack-protector-strong" <<< "$producers")" ]; then
            failed+=("$file")
        fi
    done < <(find build-install/bin -type f -print0)
    if [ ${#failed[@]} -gt 0 ]; then
        echo "./build.sh: not hardened: ${failed[*]}" >&2
        exit 1
    fi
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

# What becomes of the user's broker (of this ORV_ROOT, as the install step's registration):
# one that runs from this folder goes on with the new programs by itself, one of another
# installation is left to the user, and none starts at the next login unless the user turned that
# off.
broker_next() {
    local folder=$1 running="" root
    local autostart=${XDG_CONFIG_HOME:-$HOME/.config}/autostart/orvane-OrvIOB1.desktop
    if command -v pgrep > /dev/null; then
        for pid in $(pgrep -u "$(id -u)" -x OrvIOB1 || true); do
            root=$( (tr '\0' '\n' < "/proc/$pid/environ") 2> /dev/null | sed -n 's/^ORV_ROOT=//p' || true)
            [ "$root" = "${ORV_ROOT:-}" ] || continue
            running=$(readlink "/proc/$pid/exe" || true)
            running=${running% (deleted)}
        done
    fi
    if [ "$running" = "$folder/OrvIOB1" ]; then
        echo "The broker that runs goes on with the new programs by itself, once it is not receiving."
    elif [ -n "$running" ]; then
        echo "The broker of another installation runs ($running). To run this one instead:"
        echo "  $folder/OrvStopBroker && $folder/OrvIOB1 /BusServer &"
    elif grep -qx "Hidden=true" "$autostart" 2> /dev/null; then
        echo "The broker does not start at login ($folder/orv-config autostart on turns that on);"
        echo "to start it now: $folder/OrvIOB1 /BusServer &"
    else
        echo "The broker starts at the next login; to start it now: $folder/OrvIOB1 /BusServer &"
    fi
}

# What is left to do for a real appliance once the system is installed into the prefix.
next_steps() {
    local prefix=$1 config=$1/bin/orv-config
    [ "$(command -v orv-config)" != "$config" ] || config=orv-config
    echo
    echo "OV Vellora is installed in $prefix and registered for $(id -un); OV Vellora Utility and the"
    echo "Save-to-File Assistant are in the applications menu."
    broker_next "$prefix/lib/orvane"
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
    if [ "$config" != orv-config ] && [ "$prefix" = "$HOME/.local" ]; then
        echo "  ($prefix/bin is on your search path from your next login on: then by name, orv-config)"
    fi
}

# Runs every fuzz target for the seconds given, all at once, from its corpus and the seeds the
# build wrote; new finds go to its corpus (build-fuzz/corpus/<target>/), its output to
# build-fuzz/logs/<target>.log. A crash or undefined behaviour fails it with that output; the input
# is kept as build-fuzz/crash-*.
run_fuzz_targets() {
    local seconds=$1 target name seeds failed=()
    local -A pids=()
    mkdir -p build-fuzz/logs
    for target in build-fuzz/bin/Fuzz*; do
        name=$(basename "$target")
        mkdir -p "build-fuzz/corpus/$name"
        seeds=()
        [ -d "build-fuzz/seeds/$name" ] && seeds=("build-fuzz/seeds/$name")
        ASAN_OPTIONS=verify_asan_link_order=0 "$target" -max_total_time="$seconds" -artifact_prefix=build-fuzz/ \
            "build-fuzz/corpus/$name" "${seeds[@]}" > "build-fuzz/logs/$name.log" 2>&1 &
        pids[$name]=$!
    done
    for name in $(printf '%s\n' "${!pids[@]}" | sort); do
        if wait "${pids[$name]}"; then
            echo "$name: $(grep -E '^Done [0-9]+ runs' "build-fuzz/logs/$name.log" || echo done)"
        else
            echo "$name FAILED (build-fuzz/logs/$name.log):"
            tail -n 40 "build-fuzz/logs/$name.log"
            failed+=("$name")
        fi
    done
    [ ${#failed[@]} -eq 0 ] || { echo "fuzz targets that failed: ${failed[*]}" >&2; return 1; }
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-test}" in
    test)
        install_packages "${DATA_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
        cmake --preset asan
        cmake --build --preset asan -j "$jobs"
        ctest --preset asan -j "$jobs"
        ;;
    build)
        install_packages "${DATA_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
        cmake --preset dev
        cmake --build --preset dev -j "$jobs"
        ;;
    fuzz)
        install_packages "${DATA_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
        # Through ccache where it is installed (and no other launcher is set): a build after the
        # first, in this tree or a fresh clone, then mostly takes its objects from the cache.
        if command -v ccache > /dev/null; then
            export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
            export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
        fi
        cmake --preset fuzz
        cmake --build --preset fuzz -j "$jobs" --target fuzz_all
        run_fuzz_targets "${2:-10}"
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
        if $stay && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then extra=("${DEMO_DISPLAY_PACKAGES[@]}"); fi
        install_packages "${DATA_PACKAGES[@]}" "${DEMO_PACKAGES[@]}" "${extra[@]}"
        # The install preset's tree, with the demo's driver and the simulated appliance: no test is
        # built, and ./build.sh install afterwards finds the programs built.
        cmake --preset demo
        cmake --build --preset demo -j "$jobs"
        # A private installation: its own registry, temporary and device folders, and its own
        # desktop entries, so nothing of the user's is touched.
        root=$PWD/build/demo
        rm -rf "$root"
        mkdir -p "$root"
        export ORV_ROOT=$root XDG_DATA_HOME=$root/share XDG_CONFIG_HOME=$root/config
        if ! cmake --install build-install --prefix "$root/prefix" > "$root/install.log" 2>&1; then
            cat "$root/install.log" >&2
            exit 1
        fi
        echo "installed into $root/prefix (log: $root/install.log)"
        if [ ${#extra[@]} -gt 0 ]; then
            # A display of the demo's own, in a session of its own: Ctrl+C then ends the broker in
            # order, not the display under it; the display goes when the demo has ended.
            setsid xvfb-run -a -f "$root/Xauthority" \
                sh -c 'echo "$DISPLAY" > "$1" && exec sleep infinity' sh "$root/display" 2> "$root/xvfb.log" &
            display_session=$!
            trap 'kill -TERM -- "-$display_session" 2> /dev/null || true' EXIT
            for _ in $(seq 600); do [ -s "$root/display" ] && break; sleep 0.1; done
            if [ ! -s "$root/display" ]; then
                echo "./build.sh demo: no display: xvfb-run did not start Xvfb (log: $root/xvfb.log)" >&2
                exit 1
            fi
            DISPLAY=$(cat "$root/display")
            export DISPLAY XAUTHORITY=$root/Xauthority
        fi
        $stay || export QT_QPA_PLATFORM=offscreen
        build-install/bin/OrvDemo --programs "$root/prefix/lib/orvane" "$@"
        echo
        echo "Next:"
        $stay || echo "  ./build.sh demo --stay    the same, and the broker runs on with its tray icon and dialogs"
        $stay || echo "                            for another session (the command it prints); Ctrl+C ends it"
        echo "  ./build.sh install        the programs installed for you (~/.local), for a real appliance"
        ;;
    install)
        shift
        prefix=$(parse_prefix install "$@")
        check_prefix "$prefix"
        install_packages --run-time "${DATA_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}"
        cmake --preset install
        cmake --build --preset install -j "$jobs"
        check_hardening
        # The install step registers the programs for the user (orv-setup register).
        if ! cmake --install build-install --prefix "$prefix" --strip > build-install/install.log 2>&1; then
            cat build-install/install.log >&2
            exit 1
        fi
        echo "installed into $prefix (log: build-install/install.log)"
        next_steps "$prefix"
        ;;
    uninstall)
        shift
        prefix=$(parse_prefix uninstall "$@")
        if [ ! -x "$prefix/lib/orvane/orv-setup" ]; then
            echo "./build.sh uninstall: nothing of OV Vellora is installed in $prefix" >&2
            exit 1
        fi
        "$prefix/lib/orvane/orv-setup" unregister --files
        ;;
    package)
        install_packages "${PACKAGE_TOOLS[@]}"
        cmake --preset install
        cmake --build --preset install -j "$jobs"
        check_hardening
        rm -f build-install/orvane_*.deb
        (cd build-install && cpack -G DEB)
        deb=$(ls build-install/orvane_*.deb)
        # Errors fail the command, and so does a tag of missing hardening or of a call of ldconfig;
        # warnings and notes are shown.
        lintian --pedantic --fail-on error "$deb" | tee build-install/lintian.log
        if grep -E "hardening|ldconfig" build-install/lintian.log; then
            echo "./build.sh package: lintian finds the package not hardened, or calling ldconfig" >&2
            exit 1
        fi
        echo "$PWD/$deb"
        ;;
    *)
        echo "usage: $0 [test|build|install [--prefix DIR]|uninstall [--prefix DIR]|package|demo [--infrared] [--stay]|fuzz [seconds]]" >&2
        exit 2
        ;;
esac
