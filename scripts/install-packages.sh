#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet (apt-get through
# sudo when not root), without their recommends: the GTK theme plug-in that Qt recommends would make
# the file dialogs native. Used by the other scripts.
#
# Another apt run may hold the package manager's locks, as on a fresh machine right after boot
# (unattended-upgrades, cloud-init): the script waits for them, up to TESSEVO_APT_LOCK_WAIT seconds
# (600 unless set), instead of failing.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
wait_seconds=${TESSEVO_APT_LOCK_WAIT:-600}
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait_seconds")
echo "Installing: ${missing[*]}"

# apt-get waits for dpkg's lock by itself (DPkg::Lock::Timeout), but "update" gives up at once when
# the package lists' lock is held: it is tried again while that is the reason, until the time is up.
deadline=$((SECONDS + wait_seconds))
while true; do
  status=0
  log=$("${apt_get[@]}" update -q 2>&1) || status=$?
  printf '%s\n' "$log"
  [ "$status" -eq 0 ] && break
  if ! grep -q 'Could not get lock' <<<"$log" || [ "$SECONDS" -ge "$deadline" ]; then
    exit "$status"
  fi
  echo "Waiting for another apt run to release the package lists..."
  sleep 5
done
"${apt_get[@]}" install -y -q --no-install-recommends "${missing[@]}"
