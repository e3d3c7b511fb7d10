#!/usr/bin/env bash
# The install script waits for another apt run's locks instead of failing: apt is pointed at package
# lists, a cache and a dpkg state of a scratch folder of its own (APT_CONFIG, no system change), another
# "apt run" holds the lists' lock and then dpkg's frontend lock for a while, and the script is asked
# for a package that exists nowhere. It must get past both locks and fail only on the unknown
# package, having said that it waited.
#
# Use: apt_lock_wait.sh <scratch folder>. Run as root only (the script would ask sudo otherwise):
# exits 77, counted as skipped, for anyone else.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
command -v python3 >/dev/null || { echo "no python3: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
scratch=$1
rm -rf "$scratch"
mkdir -p "$scratch"/{lists/partial,cache/archives/partial,state,sources.d}
scratch=$(realpath "$scratch")
: >"$scratch/status"
: >"$scratch/sources.list"
cat >"$scratch/apt.conf" <<CONF
Dir::State "$scratch/state/";
Dir::State::Lists "$scratch/lists/";
Dir::State::status "$scratch/status";
Dir::Cache "$scratch/cache/";
Dir::Etc::sourcelist "$scratch/sources.list";
Dir::Etc::sourceparts "$scratch/sources.d/";
CONF

# The other apt run: both locks at once, the lists' one let go after 3 seconds, dpkg's after 6.
python3 - "$scratch" <<'PY' &
import fcntl, os, sys, time
scratch = sys.argv[1]
lists = os.open(scratch + "/lists/lock", os.O_RDWR | os.O_CREAT, 0o640)
frontend = os.open(scratch + "/lock-frontend", os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(lists, fcntl.LOCK_EX)
fcntl.lockf(frontend, fcntl.LOCK_EX)
open(scratch + "/held", "w").close()
time.sleep(3)
os.close(lists)
time.sleep(3)
os.close(frontend)
PY
holder=$!
for _ in $(seq 100); do [ -e "$scratch/held" ] && break; sleep 0.1; done
[ -e "$scratch/held" ] || { echo "FAIL: the locks were not taken" >&2; exit 1; }

status=0
APT_CONFIG="$scratch/apt.conf" TESSEVO_APT_LOCK_WAIT=60 \
  "$here/../../scripts/install-packages.sh" tessevo-no-such-package >"$scratch/run.log" 2>&1 || status=$?
wait "$holder"
cat "$scratch/run.log"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$status" -ne 0 ] || fail "a package that exists nowhere was installed"
grep -q "Waiting for another apt run" "$scratch/run.log" || fail "the script did not wait for the package lists"
grep -q "Unable to locate package tessevo-no-such-package" "$scratch/run.log" \
  || fail "the script did not get past the locks to the package"
echo "ok: the script waited for both locks and went on"
