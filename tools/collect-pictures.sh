#!/usr/bin/env bash
# Renders the broker's and the utility's windows offscreen through their view tests and keeps in docs/ the pictures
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
render BrokerViewTests 'BrokerViews.EachDialogInEnglishAndGerman:CancelDuringPage.EndsThePlugInsDocumentWithTheCancelStatus:TrayIconViews.*'
render portchecker/BrokerPortCheckerTests 'CommInitErrPortChecker.PicturesInEnglishAndGerman:IOCheckDlgPortChecker.ClosesWithCloseOrEscapeAndShowsInEnglishAndGerman'
render KUtilTests 'KUtilViews.PicturesInEnglishAndGerman:CapsTab.SwitchingShowsEachPanelInsideThePage'

# rendered name -> name in docs/
pictures=(
    progress-receiving:broker-progress
    terminated-disk-full-en:broker-connection-terminated
    unrecoverable-en:broker-unrecoverable-error
    unrecoverable-de:broker-unrecoverable-error-de
    comm-init-port-in-use-en:broker-port-in-use
    comm-init-infrared-off-en:broker-infrared-off
    tray-icons:broker-tray-icons
    tray-menu-en:broker-tray-menu
    port-status-en:broker-port-status
    utility-communication-en:utility-communication
    utility-advanced-serial-en:utility-advanced-serial
    utility-receiving-save-en:utility-receiving-save
    utility-receiving-store-en:utility-receiving-store
    utility-help-topics-en:utility-help-topics
    utility-links-en:utility-links
    utility-setup-wizard-en:utility-setup-wizard
    utility-setup-wizard-port-en:utility-setup-wizard-port
    utility-port-error-en:utility-port-error
    utility-about-en:utility-about
)
for picture in "${pictures[@]}"; do
    cp "$rendered/${picture%%:*}.png" "docs/${picture#*:}.png"
    echo "docs/${picture#*:}.png"
done
