#!/usr/bin/env bash
# Renders the windows of the broker, the utility, the action plug-ins, the assistant and the updater
# offscreen through their view tests, and keeps in docs/ the pictures the README shows: each window
# in English ("<name>.png"), German ("<name>-de.png") and French ("<name>-fr.png"). The tests that
# render them use made-up paths where a window shows one, never a test's temporary folder.
# Run after a build:  tools/collect-pictures.sh [build folder (default: build)]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin
rendered=$(mktemp -d)
trap 'rm -rf "$rendered"' EXIT

# The view tests that render the windows, and the tests of each that do.
render() {   # render BINARY FILTER
    if ! ORV_TEST_PNG_DIR=$rendered QT_QPA_PLATFORM=offscreen "$bin/$1" --gtest_filter="$2" > "$rendered/$(basename "$1").log" 2>&1; then
        cat "$rendered/$(basename "$1").log" >&2
        echo "collect-pictures: $1 failed" >&2
        exit 1
    fi
}
render BrokerViewTests 'BrokerViews.EachDialogInEachLanguage:TrayIconViews.*'
render portchecker/BrokerPortCheckerTests 'CommInitErrPortChecker.PicturesInEachLanguage:IOCheckDlgPortChecker.ClosesWithCloseOrEscapeAndShowsInEachLanguage'
render KUtilTests 'KUtilViews.PicturesInEachLanguage:CapsTab.SwitchingShowsEachPanelInsideThePage'
render PagisTests 'PlugInUIView.PicturesInEachLanguage'
render AssistantViewTests 'AssistViews.EachDialogInEachLanguage:KAssistDlgView.TheDialogSpeaksEachLanguageAndIsFoundByItsClass:KAssistDlgView.AnEmptyQueueLeavesOnlyClose:KAssistDlgView.ABigQueueIsReadWhileTheWindowAnswers'
render UpdaterUiTests 'UpdaterViews.*'

# Pictures in each language: rendered name (before "-<language>") -> name in docs/.
localised=(
    progress:broker-progress
    terminated-disk-full:broker-connection-terminated
    unrecoverable:broker-unrecoverable-error
    comm-init-port-in-use:broker-port-in-use
    comm-init-infrared-off:broker-infrared-off
    comm-init-infrared-no-service:broker-infrared-no-service
    tray-menu:broker-tray-menu
    port-status:broker-port-status
    utility-communication:utility-communication
    utility-communication-no-broker:utility-communication-no-broker
    utility-advanced-serial:utility-advanced-serial
    utility-receiving-save:utility-receiving-save
    utility-receiving-store:utility-receiving-store
    utility-help-topics:utility-help-topics
    utility-links:utility-links
    utility-menu:utility-menu
    utility-setup-wizard:utility-setup-wizard
    utility-setup-wizard-port:utility-setup-wizard-port
    utility-setup-wizard-confirm:utility-setup-wizard-confirm
    utility-reset-wizard:utility-reset-wizard
    utility-port-error:utility-port-error
    utility-about:utility-about
    pagis-panel-ready:action-pagis-panel
    assistant-main:assistant-main
    about:assistant-about
    document-information:assistant-document-information
    unprocessed:assistant-unprocessed
    error-box:assistant-error-box
    multi-page-warning:assistant-multi-page-warning
    updater-welcome:updater-welcome
    updater-send-pages:updater-send-pages
    updater-port:updater-port
    updater-download-mode:updater-download-mode
    updater-ready:updater-ready
    updater-done:updater-done
    updater-cancelled:updater-cancelled
    updater-failed:updater-failed
    updater-usage:updater-usage
)
# Pictures without words of a language, or in English only (the progress of a real download).
plain=(
    tray-icons:broker-tray-icons
    assistant-empty:assistant-empty
    assistant-reading:assistant-reading
    updater-progress:updater-progress
    updater-installing:updater-installing
)
keep() {   # keep RENDERED DOCS
    cp "$rendered/$1.png" "docs/$2.png"
    echo "docs/$2.png"
}
# docs/ holds what this script keeps, and nothing left from earlier runs.
rm -f docs/*.png
for picture in "${localised[@]}"; do
    keep "${picture%%:*}-en" "${picture#*:}"
    for language in de fr; do
        keep "${picture%%:*}-$language" "${picture#*:}-$language"
    done
done
for picture in "${plain[@]}"; do
    keep "${picture%%:*}" "${picture#*:}"
done
