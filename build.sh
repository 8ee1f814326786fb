#!/usr/bin/env bash
# Builds the system and runs its tests.
#   ./build.sh test    install what the build needs, build with the sanitizers, run every test
#   ./build.sh build   install what the build needs, build the plain debug configuration
#   ./build.sh fuzz [seconds]  install clang, build the fuzz targets and their seeds, and run each a
#                      while (10 s) from its seeds; a crash or undefined behaviour stops the runs
#   ./build.sh demo [--infrared] [--stay]
#                      build, install into a private root (build/demo), and receive a session of the
#                      simulated appliance into PDF files over a pseudo-terminal (serial IrLAP) or
#                      the infrared stand-in; --stay leaves the broker running with its tray icon
#                      and dialogs (under Xvfb when there is no display) until Ctrl+C ends it
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages of the build and of the tests (test-only tools included; xvfb gives the
# end-to-end tests whose broker shows dialogs a display of their own, icewm and openbox the window
# managers of the tests on a desktop, and Xlib with its XTEST extension what those tests see and
# type there). Text recognition: Tesseract with its English, German and French language packs,
# Leptonica and libqpdf; the `tesseract` program is only the tests' and the benchmark's yardstick,
# and FreeType sets the text of the tests' typed pages.
PACKAGES=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libdeflate-dev libsqlite3-dev
    libtiff-dev libtiff-tools libjpeg-dev
    libtesseract-dev tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-fra libleptonica-dev libqpdf-dev
    qpdf poppler-utils tesseract-ocr libfreetype-dev
    libopenobex2-dev
    qt6-base-dev qt6-translations-l10n fonts-dejavu-core
    dbus-daemon xvfb icewm openbox libx11-dev libxtst-dev
)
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

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-test}" in
    test)
        install_packages
        cmake --preset asan
        cmake --build --preset asan -j "$jobs"
        ctest --preset asan -j "$jobs"
        ;;
    build)
        install_packages
        cmake --preset dev
        cmake --build --preset dev -j "$jobs"
        ;;
    fuzz)
        install_packages "${FUZZ_PACKAGES[@]}"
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
        install_packages "${extra[@]}"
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
    *)
        echo "usage: $0 [test|build|demo [--infrared] [--stay]|fuzz [seconds]]" >&2
        exit 2
        ;;
esac
