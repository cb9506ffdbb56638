#!/usr/bin/env bash
# Builds the Debian package from the build ./test.sh made (BUILD_DIR, default build/) and checks it
# as installed: unpacked into a scratch root, every binary hardened, the manual pages made from the
# programs' --help, the programs run from there, a user who cannot write the program folder gets
# the XDG data folder, the menu entry starts cleanly without a file, an appearance that user
# chooses in the installed workbench (under Xvfb) is saved in that data folder, our GenTL consumer
# finds the producer on the path the session files set and the producer logs into the user's state
# folder, the login shells' file is inert once the producer is removed, and desktop-file-validate
# and lintian pass (with no hardening or manual-page override).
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

# Every binary is built with Debian's hardening: read-only relocations bound at start, the stack
# protector and fortified calls.
for binary in "$programs/Rididod" "$programs/RididodRun" "$programs/RididodSvgRender" "$programs/gentl/NivraLCProducer.cti"; do
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$binary has no RELRO segment"
  readelf -dW "$binary" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$binary is not bound at start (-z now)"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$binary has no stack protector"
  grep -Eq '__[a-z0-9_]+_chk(@|$| )' <<<"$symbols" || fail "$binary calls no fortified function"
done

for program in Rididod RididodRun; do
  [ "$(readlink -f "$root/usr/bin/$program")" = "$programs/$program" ] || fail "bin/$program does not lead to $programs"
  expect_exit 0 "$root/usr/bin/$program" --help
  grep -qF "$programs" "$out" || fail "$program --help does not name its installed folder"
  # The manual page is the --help of the installed program, rendered without a warning.
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page $page"
  rendered=$(MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>"$scratch/man-warnings")
  [ ! -s "$scratch/man-warnings" ] || { cat "$scratch/man-warnings" >&2; fail "$program.1 has roff warnings"; }
  grep -qF "$(head -n 1 "$out")" <<<"$rendered" || fail "$program.1 does not show $program --help"
  grep -qF "/usr/lib/rididod" <<<"$rendered" || fail "$program.1 does not name the installed folder"
  ! grep -qF "$(realpath "$build")" <<<"$rendered" || fail "$program.1 names the build folder"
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
# The menu entry started without a file, as a desktop expands it: no switch left without its value
# and nothing named as not understood; only the missing display ends it.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/rididod.desktop")
read -r -a entry <<<"${exec_line//%f/}"
[ "${entry[0]}" = Rididod ] || fail "the menu entry starts ${entry[0]}, not Rididod"
expect_exit 1 "${as_user[@]}" "$root/usr/bin/Rididod" "${entry[@]:1}"
! grep -q "不认识的参数\|缺少它的值" "$out" || { cat "$out" >&2; fail "the menu entry without a file warns"; }
grep -q "^StartupNotify=true" "$root/usr/share/applications/rididod.desktop" &&
  fail "the menu entry asks for startup notification, which the program does not complete"

# An appearance the user chooses in the installed workbench is kept in that user's data folder:
# it can only be saved through a window, so the workbench runs on an Xvfb display of the check's
# own and is driven with the pointer as the scripted sessions drive it (positions of a 1000 x 700
# window at the top left corner). The new-project wizard sets the scheme found at start (dark,
# written below without Scale) and marks it changed; the project is saved so that the end the
# check asks for closes without a question, and the exit writes the appearance.
Xvfb -displayfd 9 -screen 0 1200x800x24 -nolisten tcp -noreset -r 9>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
workbench=
trap '[ -z "$workbench" ] || kill "$workbench" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display=:$(head -n 1 "$scratch/display")
[ "$display" != : ] || fail "Xvfb did not start"
# The square of 24 pixels around (x, y), as a digest.
square() { DISPLAY=$display import -window root -crop "24x24+$(($1 - 12))+$(($2 - 12))" rgb:- | md5sum; }
# Waits up to a minute for the square around (x, y) to differ from the digest given.
await_change() {
  for _ in $(seq 300); do
    [ "$(square "$2" "$3")" != "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
# Clicks at (x, y) and waits for the square around (wx, wy) to change.
click_and_await() {
  local before
  before=$(square "$3" "$4")
  DISPLAY=$display xdotool mousemove "$1" "$2" sleep 0.3 click 1
  await_change "$before" "$3" "$4" || fail "the installed workbench under Xvfb: $5"
}
key() { DISPLAY=$display xdotool keydown "$1" sleep 0.15 keyup "$1"; }
config=$data/config
write_as_user() { "${as_user[@]}" sh -c 'umask 077 && printf "%s\n" "$@" >"$0"' "$@"; }
write_as_user "$config/hmi_settings.ini" \
  "[EditorWindow]" X=0 Y=0 Width=1000 Height=700 "[RuntimeWindow]" X=0 Y=0 Width=1000 Height=700
write_as_user "$config/hmi_appearance.ini" "[Appearance]" Preset=1
"${as_user[@]}" mkdir "$home/work"
black=$(square 28 54)
# timeout passes the end asked for below on to the workbench alone (--foreground: not to its
# group as well, which would ask twice and end it at once) and kills one that stays 3 minutes.
(cd "$home/work" && exec timeout --foreground -s KILL 180 "${as_user[@]}" "DISPLAY=$display" "$root/usr/bin/Rididod" --new) \
  >"$scratch/workbench.out" 2>&1 &
workbench=$!
await_change "$black" 28 54 || { cat "$scratch/workbench.out" >&2; fail "the installed workbench drew no window"; }
click_and_await 28 54 260 336 "no wizard"
click_and_await 260 336 260 336 "template not chosen"
click_and_await 450 409 290 492 "no list of canvases"
click_and_await 290 492 290 492 "canvas not chosen"
click_and_await 259 579 260 336 "the wizard stayed"
before=$(square 30 305)
key ctrl+s
await_change "$before" 30 305 || fail "the installed workbench under Xvfb: no save dialog"
for letter in d e m o; do key "$letter"; done
key Return
for _ in $(seq 300); do [ -f "$home/work/demo.hmi" ] && break; sleep 0.2; done
[ -f "$home/work/demo.hmi" ] || fail "the installed workbench did not save demo.hmi"
# Asked to end as a service stop asks: the project is saved, so it closes in order.
kill -TERM "$workbench"
code=0
wait "$workbench" || code=$?
workbench=
[ "$code" = 0 ] || { cat "$scratch/workbench.out" >&2; fail "the installed workbench ended with code $code"; }
[ ! -e "$programs/config" ] || fail "a user's appearance made config/ in the program folder"
if ! grep -qx "Preset=1" "$config/hmi_appearance.ini" || ! grep -qx "Scale=100" "$config/hmi_appearance.ini"; then
  cat "$config/hmi_appearance.ini" >&2
  fail "the appearance was not saved in $config"
fi
kill "$xvfb"

# Every session's GenTL path leads to the producer, before any other folder already named there.
# The login shells' file names the folder only while it is there, as it stays after a remove: it is
# read here with the folder of the scratch root, then with that folder gone.
gentl=/usr/lib/rididod/gentl
gentl_path() {
  env -i GENICAM_GENTL64_PATH="$1" sh -c 'set -a; . "$1"; printf %s "$GENICAM_GENTL64_PATH"' sh "$2"
}
sed "s#$gentl#$root$gentl#g" "$root/etc/profile.d/rididod-gentl.sh" >"$scratch/profile.sh"
for before in "" /opt/camera/gentl; do
  got=$(gentl_path "$before" "$root/usr/lib/environment.d/60-rididod-gentl.conf")
  [ "$got" = "$gentl${before:+:$before}" ] || fail "60-rididod-gentl.conf gives GENICAM_GENTL64_PATH=$got"
  got=$(gentl_path "$before" "$scratch/profile.sh")
  [ "$got" = "$root$gentl${before:+:$before}" ] || fail "rididod-gentl.sh gives GENICAM_GENTL64_PATH=$got"
done
[ "$(ls "$root$gentl")" = NivraLCProducer.cti ] || fail "$gentl holds more than the producer"
expect_exit 0 env GENICAM_GENTL64_PATH="/nonexistent:$root$gentl" "$consumer" --gentl-path list
for line in "found=$root$gentl/NivraLCProducer.cti" resolved=68 init=0 tlopen=0 closelib=0; do
  grep -qx "$line" "$out" || { cat "$out" >&2; fail "the consumer did not report $line"; }
done
# The producer logs into the user's state folder, never into the consumer's current folder.
mkdir -p "$scratch/consumer-folder"
(cd "$scratch/consumer-folder" &&
  expect_exit 0 env -i "HOME=$home" "PATH=/usr/bin:/bin" GENICAM_GENTL64_PATH="$root$gentl" "$consumer" --gentl-path list)
[ -z "$(ls -A "$scratch/consumer-folder")" ] || fail "the producer wrote into the consumer's current folder"
[ -f "$home/.local/state/NivraSDKLog/RUDIRIDCTI_LC_00.log" ] || fail "the producer's log is not in ~/.local/state/NivraSDKLog"
# Removed, the producer's folder is gone: the file kept in /etc/profile.d adds nothing.
chmod -R u+w "$root$gentl" && rm -rf "$root$gentl"
got=$(gentl_path /opt/camera/gentl "$scratch/profile.sh")
[ "$got" = /opt/camera/gentl ] || fail "after a remove, rididod-gentl.sh still gives GENICAM_GENTL64_PATH=$got"

# The project file type is read by shared-mime-info as ours, for *.hmi.
mkdir -p "$scratch/mime/packages"
cp "$root/usr/share/mime/packages/rididod.xml" "$scratch/mime/packages/"
XDG_DATA_DIRS=$scratch update-mime-database "$scratch/mime"
grep -q "application/x-rididod-project:\*\.hmi$" "$scratch/mime/globs" || fail "*.hmi is not the project type"

desktop-file-validate "$root/usr/share/applications/rididod.desktop" "$root/etc/xdg/autostart/rididod-run.desktop"
! grep -Eq 'hardening-|no-manual-page' "$root/usr/share/lintian/overrides/rididod" ||
  fail "the package overrides a hardening or manual-page tag"
lintian --fail-on error,warning "$deb"
echo "check-package: $deb passed"
