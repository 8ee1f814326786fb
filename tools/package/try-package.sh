#!/usr/bin/env bash
# Tries the Debian package as a machine's administrator and a new user of it meet it. Run by hand,
# as root, on a machine that may be changed: it installs the package system-wide and adds a user
# (both taken away again at the end, unless --keep). Not run by CI. It needs the packages of
# ./build.sh test, for the simulated appliance and the checks of the documents.
#     tools/package/try-package.sh [--keep]
#  1. ./build.sh package, and the simulated appliance with the demo's driver from the debug build
#  2. apt installs the package (its Depends; not its Recommends, so that the machine's set of
#     packages is left as it was), and a user is added
#  3. as that user, who runs no setup command: the broker starts as the autostart entry starts it
#     at login, and its first start registers the system in the user's registry; a second start of
#     a program writes nothing into it; the setup wizard it opened ends with it and leaves the start
#     at login as it was. A second user's first command registers the system for that user alone,
#     with that user's own settings; that user turns the broker's start at login off and on again
#  4. as that user, the demo's driver (tools/demo) receives a session of the appliance into PDF
#     files: orv-config sets the save action and the port, the broker receives, every document is
#     checked with qpdf and page by page against what was sent. The line is a pseudo-terminal pair
#     in the device folder of ORV_ROOT (a folder of the user's), which is also where that run's
#     registry is: its first start registers there
#  5. while that broker runs and receives a session, apt upgrades the package (the same package
#     with a higher version): the session is saved whole, the broker starts its new version in its
#     own process once the session has ended, and the next session is saved with the settings
#     kept (the port, the save action and its folder)
#  6. while that broker runs, apt removes the package: the broker tells the user once that the
#     installation was removed and ends in order
#  7. the package's files are gone; the user's registries and documents are there
set -euo pipefail
cd "$(dirname "$0")/../.."

keep=false
[ "${1:-}" != --keep ] || keep=true
[ "$(id -u)" -eq 0 ] || { echo "try-package: run it as root: it installs the package and adds a user" >&2; exit 2; }
user=orvtry
other=orvtry2
for name in "$user" "$other"; do
    if id "$name" > /dev/null 2>&1; then
        echo "try-package: the user $name exists already; remove it first (userdel -r $name)" >&2
        exit 1
    fi
done

step() { echo; echo "== $*"; }
# Runs a command as a user, in a plain environment of the user's, without a display.
as() {
    local name=$1
    shift
    runuser -u "$name" -- env -i HOME="/home/$name" USER="$name" PATH=/usr/bin:/bin LANG=C.UTF-8 \
        QT_QPA_PLATFORM=offscreen "$@"
}
as_user() { as "$user" "$@"; }

step "1. The package, and the simulated appliance"
deb=$(./build.sh package | tee /dev/stderr | tail -n 1)
cmake --preset dev > /dev/null
cmake --build --preset dev --target appliance OrvDemo > /dev/null
# The demo's driver and the appliance, where the user may run them.
tools=$(mktemp -d /tmp/orvane-try-XXXXXX)
cp build/bin/OrvDemo build/bin/appliance build/bin/OrvPlatform.so build/bin/OrvLog1.so "$tools"
chmod 755 "$tools"
ls -l "$deb"
dpkg-deb -f "$deb" Version Installed-Size Depends Recommends

step "2. apt install, and a new user"
apt-get install -y -q --no-install-recommends "$deb" | grep -E "^(Unpacking|Setting up) orvane"
dpkg -L orvane | grep -E "^/(usr/bin/|etc/|usr/share/applications/|usr/share/icons/.*png)|OrvIOB1$|guide/UserGuide.html$"
useradd -m "$user"
uid=$(id -u "$user")
home=/home/$user
echo "added $user ($uid)"

step "3. The user's first start: the broker, as its autostart entry starts it"
autostart=$(sed -n 's/^Exec=//p' /etc/xdg/autostart/orvane-OrvIOB1.desktop)
echo "autostart: $autostart"
# shellcheck disable=SC2086 # the entry's command line: a program and its switch
as_user $autostart &
broker=$!
logs=/tmp/orvane-$uid
registered() { cat "$logs"/*.log 2> /dev/null | grep -c "InstallRegRegister - Registered /usr/lib/orvane"; }
for _ in $(seq 600); do [ "$(registered)" -gt 0 ] && break; sleep 0.1; done
grep -h "InstallReg" "$logs"/*.log
# No port is chosen yet: the broker opens the utility's setup wizard, as at a user's first login.
for _ in $(seq 100); do pgrep -u "$user" -x OrvKUtil > /dev/null && break; sleep 0.1; done
pgrep -a -u "$user" -x OrvKUtil || true
as_user /usr/lib/orvane/OrvStopBroker
wait "$broker"
# The wizard ends with the broker.
for _ in $(seq 100); do pgrep -u "$user" -x OrvKUtil > /dev/null || break; sleep 0.1; done
if [ -e "$home/.config/autostart/orvane-OrvIOB1.desktop" ]; then
    echo "try-package: FAILED: the wizard's end with the broker changed the start at login" >&2
    exit 1
fi
echo "the wizard ended with the broker; the broker still starts at login"
registry=$home/.config/orvane/registry.sqlite
ls -l "$registry"
before=$(cat "$registry" "$registry-wal" | sha256sum)
# orv-config refuses a serial command without a port, after its start: it writes nothing itself.
as_user orv-config serial > /dev/null 2>&1 || true
after=$(cat "$registry" "$registry-wal" | sha256sum)
if [ "$before" = "$after" ]; then
    echo "a second start (orv-config) left the registry as it was"
else
    echo "try-package: FAILED: a second start wrote into the registry" >&2
    exit 1
fi
[ "$(registered)" -eq 1 ] || { echo "try-package: FAILED: registered more than once" >&2; exit 1; }

useradd -m "$other"
as "$other" mkdir "/home/$other/Scans"
as "$other" orv-config save tiff "/home/$other/Scans"
grep -h "InstallReg" "/tmp/orvane-$(id -u "$other")"/*.log
ls -l "/home/$other/.config/orvane/registry.sqlite"
# The package's autostart entry is every user's: a user's "off" hides it for that user alone.
as "$other" orv-config autostart off
grep -x "Hidden=true" "/home/$other/.config/autostart/orvane-OrvIOB1.desktop"
as "$other" orv-config autostart on
[ ! -e "/home/$other/.config/autostart/orvane-OrvIOB1.desktop" ] || { echo "try-package: FAILED: autostart on left an entry" >&2; exit 1; }
if [ "$(cat "$registry" "$registry-wal" | sha256sum)" = "$after" ]; then
    echo "$user's registry is as it was"
else
    echo "try-package: FAILED: another user's start wrote into $user's registry" >&2
    exit 1
fi

step "4. A session of the appliance, as the user"
root=$home/orvane-demo
as_user mkdir -p "$root"
as_user env ORV_ROOT="$root" "$tools/OrvDemo" --programs /usr/lib/orvane --stay > "$tools/demo.out" 2>&1 &
demo=$!
for _ in $(seq 1200); do grep -q "the broker runs on" "$tools/demo.out" && break; sleep 0.1; done
grep -E "^demo: |qpdf --check|^$root/Saved/" "$tools/demo.out"
grep -h "InstallReg" "$root"/tmp/*.log

step "5. apt upgrades the package while the broker receives a session, and a session after it"
log=$root/tmp/OrvIOB1.log
broker=$(pgrep -u "$user" -x OrvIOB1)
# The same package with a higher version, as a package built from a later commit is.
dpkg-deb -R "$deb" "$tools/next"
sed -i 's/^Version: .*/&+try1/' "$tools/next/DEBIAN/control"
dpkg-deb --build --root-owner-group "$tools/next" "$tools/orvane-next.deb" > /dev/null
dpkg-deb -f "$tools/orvane-next.deb" Version
session() {   # session DOCUMENTS: generated documents of two pages, each saved whole
    local before after documents=$1
    before=$(find "$root/Saved" -name "*.PDF" | wc -l)
    as_user env ORV_ROOT="$root" "$tools/appliance" --serial "$root/dev/ttyOrvDemoAppliance" \
        --generate "${documents}x2" --wait 60 --quiet || return 1
    for _ in $(seq 600); do
        after=$(find "$root/Saved" -name "*.PDF" | wc -l)
        [ "$after" -lt $((before + documents)) ] || break
        sleep 0.1
    done
    [ "$after" -eq $((before + documents)) ] || return 1
    find "$root/Saved" -name "*.PDF" -newer "$tools/mark" -print0 | xargs -0 -n 1 qpdf --check > /dev/null
}
failed() { echo "try-package: FAILED: $*" >&2; exit 1; }
touch "$tools/mark"
connected=$(grep -c "UpdateStateConnected" "$log")
start=$(wc -l < "$log")
# A long session: it outlasts apt's start, and the upgrade comes while it is received.
session 40 &
during=$!
for _ in $(seq 600); do [ "$(grep -c "UpdateStateConnected" "$log")" -gt "$connected" ] && break; sleep 0.1; done
apt-get install -y -q --no-install-recommends "$tools/orvane-next.deb" | grep -E "^(Unpacking|Setting up) orvane"
wait "$during" || failed "the session received during the upgrade"
echo "the session received during the upgrade was saved whole"
for _ in $(seq 600); do grep -q "New Version Started" "$log" && break; sleep 0.1; done
# The port's states and the broker's steps since the session began: the upgrade noticed while
# connected, the close once the port listens again, then the new version.
tail -n +$((start + 1)) "$log" |
    grep -E "UpdateStateConnected|UpdateStateEnabled|Installation Was Replaced|Closing|New Version Started" |
    sed 's/^/broker: /'
[ "$(pgrep -u "$user" -x OrvIOB1)" = "$broker" ] || failed "not the same broker process"
echo "the same process ($broker) runs $(readlink "/proc/$broker/exe")"
for _ in $(seq 600); do sed -n '/New Version Started/,$p' "$log" | grep -q UpdateStateEnabled && break; sleep 0.1; done
touch "$tools/mark"
session 1 || failed "the session after the upgrade"
echo "the session after the upgrade was saved whole, through the same port into the same folder, as PDF"

step "6. apt remove while the broker runs"
apt-get remove -y -q orvane | grep -E "^Removing orvane"
wait "$demo" && echo "the broker ended in order"
grep -E "Installation Was Removed|ShowLastNotice" "$log" | sed 's/^/broker: /'

step "7. What is left"
for path in /usr/lib/orvane /usr/bin/orv-config /usr/share/applications/orvane-OrvKUtil.desktop; do
    [ ! -e "$path" ] || { echo "try-package: FAILED: $path is still there" >&2; exit 1; }
done
echo "the package's files are gone"
ls -l "$registry" "$root/registry.sqlite" "$root"/Saved/*.PDF "/home/$other/.config/orvane/registry.sqlite"

if $keep; then
    echo "kept: the users $user and $other (the package is removed; dpkg --purge orvane takes its autostart entry)"
else
    dpkg --purge orvane > /dev/null
    for name in "$user" "$other"; do
        uid=$(id -u "$name")
        userdel -r "$name" 2> /dev/null
        rm -rf "/tmp/orvane-$uid" "/tmp/orvane-$uid-run"
    done
    rm -rf "$tools"
    echo "the package purged, the users $user and $other and the tools' copies taken away"
fi
echo
echo "try-package: passed"
