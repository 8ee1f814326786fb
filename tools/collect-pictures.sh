#!/usr/bin/env bash
# Renders the broker's dialogs offscreen through its view tests and keeps in docs/ the pictures
# the README shows. Run after a build:  tools/collect-pictures.sh [build folder (default: build)]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin
rendered=$(mktemp -d)
trap 'rm -rf "$rendered"' EXIT

# The view tests that render the dialogs, and the tests of each that do.
render() {   # render BINARY FILTER
    if ! ORV_TEST_PNG_DIR=$rendered QT_QPA_PLATFORM=offscreen "$bin/$1" --gtest_filter="$2" > "$rendered/$(basename "$1").log" 2>&1; then
        cat "$rendered/$(basename "$1").log" >&2
        echo "collect-pictures: $1 failed" >&2
        exit 1
    fi
}
render BrokerViewTests 'BrokerViews.EachDialogInEnglishAndGerman:CancelDuringPage.EndsThePlugInsDocumentWithTheCancelStatus'
render portchecker/BrokerPortCheckerTests 'CommInitErrPortChecker.PicturesInEnglishAndGerman'

# rendered name -> name in docs/
pictures=(
    progress-receiving:broker-progress
    terminated-disk-full-en:broker-connection-terminated
    unrecoverable-en:broker-unrecoverable-error
    unrecoverable-de:broker-unrecoverable-error-de
    comm-init-port-in-use-en:broker-port-in-use
    comm-init-infrared-off-en:broker-infrared-off
)
for picture in "${pictures[@]}"; do
    cp "$rendered/${picture%%:*}.png" "docs/${picture#*:}.png"
    echo "docs/${picture#*:}.png"
done
