#!/usr/bin/env bash
# Builds the Debian package from the build ./test.sh made (BUILD_DIR, default build/) and checks it
# as installed: unpacked into a scratch root, the programs run from there, a user who cannot write
# the program folder gets the XDG data folder, our GenTL consumer finds the producer on the path
# the session files set, and desktop-file-validate and lintian pass.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
deb=$(BUILD_DIR=$build tools/build-package.sh | tail -n 1)
consumer=$(realpath "$build/tests/gentl_consumer")

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
programs=$root/usr/lib/rididod
sample=$root/usr/share/rididod/sample.hmi

fail() {
  echo "check-package: $*" >&2
  exit 1
}
# Runs a command and fails unless it ends with the expected code; its output goes to $out.
out=$scratch/out
expect_exit() {
  local expected=$1
  shift
  local code=0
  "$@" >"$out" 2>&1 || code=$?
  [ "$code" = "$expected" ] || { cat "$out" >&2; fail "exit code $code, not $expected: $*"; }
}

for program in Rididod RididodRun; do
  [ "$(readlink -f "$root/usr/bin/$program")" = "$programs/$program" ] || fail "bin/$program does not lead to $programs"
  expect_exit 0 "$root/usr/bin/$program" --help
  grep -qF "$programs" "$out" || fail "$program --help does not name its installed folder"
done
[ -x "$programs/RididodSvgRender" ] || fail "RididodSvgRender is not beside Rididod"
expect_exit 0 "$root/usr/bin/Rididod" --validate-project --project "$sample"

# A user who cannot write the program folder, as on a panel PC: nothing is made in the program
# folder, the data folder is the user's XDG one. As root, the check runs as nobody.
home=$scratch/home
mkdir -p "$home"
as_user=(env -i "HOME=$home" "XDG_DATA_HOME=$home/data" "PATH=/usr/bin:/bin")
if [ "$(id -u)" = 0 ]; then
  chown nobody "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${as_user[@]}")
else
  chmod -R a-w "$programs"
fi
# The launcher checks the project through the Rididod beside it, then stops short of starting.
expect_exit 0 "${as_user[@]}" "$root/usr/bin/RididodRun" --verify-snapshot --project "$sample"
# Without a display the workbench ends with code 1 once its data folder and log are made.
expect_exit 1 "${as_user[@]}" "$root/usr/bin/Rididod" --project "$sample"
[ ! -e "$programs/config" ] || fail "a user's start made config/ in the program folder"
data=$home/data/Vozura/Rididod
[ -d "$data/config" ] || fail "no data folder under XDG_DATA_HOME"
grep -rqs "state=user-local" "$data/logs" || fail "the workbench's log does not say state=user-local"

# Every session's GenTL path leads to the producer, before any other folder already named there.
gentl=/usr/lib/rididod/gentl
for before in "" /opt/camera/gentl; do
  want=$gentl${before:+:$before}
  for session_file in "$root/etc/profile.d/rididod-gentl.sh" "$root/usr/lib/environment.d/60-rididod-gentl.conf"; do
    got=$(env -i GENICAM_GENTL64_PATH="$before" sh -c 'set -a; . "$1"; printf %s "$GENICAM_GENTL64_PATH"' sh "$session_file")
    [ "$got" = "$want" ] || fail "$session_file gives GENICAM_GENTL64_PATH=$got, not $want"
  done
done
[ "$(ls "$root$gentl")" = NivraLCProducer.cti ] || fail "$gentl holds more than the producer"
expect_exit 0 env GENICAM_GENTL64_PATH="/nonexistent:$root$gentl" "$consumer" --gentl-path list
for line in "found=$root$gentl/NivraLCProducer.cti" resolved=68 init=0 tlopen=0 closelib=0; do
  grep -qx "$line" "$out" || { cat "$out" >&2; fail "the consumer did not report $line"; }
done

# The project file type is read by shared-mime-info as ours, for *.hmi.
mkdir -p "$scratch/mime/packages"
cp "$root/usr/share/mime/packages/rididod.xml" "$scratch/mime/packages/"
XDG_DATA_DIRS=$scratch update-mime-database "$scratch/mime"
grep -q "application/x-rididod-project:\*\.hmi$" "$scratch/mime/globs" || fail "*.hmi is not the project type"

desktop-file-validate "$root/usr/share/applications/rididod.desktop" "$root/etc/xdg/autostart/rididod-run.desktop"
lintian --fail-on error,warning "$deb"
echo "check-package: $deb passed"
