#!/usr/bin/env bash
# Checks the Debian package as a user would meet it: its file list and dependencies, lintian,
# the man page against --help, then the unpacked program under Xvfb as an unprivileged user
# with a fresh HOME: a Save lands in ~/.config/zorvan/zorvan.ini, and --settings reads and
# writes the given file instead. Run as root, it also starts the program from /usr/bin itself (in
# a mount namespace of its own, so that the system's /usr/bin is not touched) as root, who may
# write there: its Save must still land in root's ~/.config and nothing in /usr/bin.
# Usage: package-test.sh <build dir>   (after make package)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
shopt -s nullglob
debs=("$build"/zorvan_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one zorvan_*.deb in $build (make package)" >&2; exit 1; }
deb="${debs[0]}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== file list of $(basename "$deb")"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort > "$work/files"
cat > "$work/expected" <<'LIST'
./usr/bin/zorvan
./usr/lib/modules-load.d/zorvan.conf
./usr/lib/udev/rules.d/70-zorvan-uinput.rules
./usr/libexec/zorvan/zorvan-hide-rule-helper
./usr/share/applications/org.zorvan.Zorvan.desktop
./usr/share/doc/zorvan/changelog.Debian.gz
./usr/share/doc/zorvan/copyright
./usr/share/icons/hicolor/scalable/apps/zorvan.svg
./usr/share/man/man1/zorvan.1.gz
./usr/share/metainfo/org.zorvan.Zorvan.metainfo.xml
./usr/share/polkit-1/actions/org.zorvan.Zorvan.hide-rule.policy
LIST
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the list above"

depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libevdev2 libudev1; do
  [[ ",$depends," == *", $lib"[\ ,]* || "$depends" == "$lib"[\ ,]* ]] || fail "Depends lacks $lib: $depends"
done

echo "== lintian"
# Errors fail; warnings are shown and explained in the README.
lintian --fail-on error --display-info "$deb"

echo "== unpacked"
dpkg -x "$deb" "$work/root"
chmod 755 "$work" "$work/root"
grep -qx 'KERNEL=="uinput", SUBSYSTEM=="misc", TAG+="uaccess", OPTIONS+="static_node=uinput"' \
  "$work/root/usr/lib/udev/rules.d/70-zorvan-uinput.rules" || fail "udev rule"
grep -qx uinput "$work/root/usr/lib/modules-load.d/zorvan.conf" || fail "modules-load.d entry"
desktop-file-validate "$work/root/usr/share/applications/org.zorvan.Zorvan.desktop"

# The helper for the rule that hides sticks: root's alone to change, run only through its polkit
# action (an administrator, every time), and refusing what it was not made for.
helper="$work/root/usr/libexec/zorvan/zorvan-hide-rule-helper"
[ "$(stat -c %a "$helper")" = 755 ] || fail "helper mode $(stat -c %a "$helper")"
[ ! -u "$helper" ] || fail "the helper must not be set-uid: pkexec runs it"
python3 - "$work/root/usr/share/polkit-1/actions/org.zorvan.Zorvan.hide-rule.policy" <<'PY'
import sys, xml.etree.ElementTree as ET
actions = ET.parse(sys.argv[1]).getroot().findall("action")
assert [a.get("id") for a in actions] == ["org.zorvan.Zorvan.hide-rule"], "one polkit action"
a = actions[0]
for who in ("allow_any", "allow_inactive", "allow_active"):
    assert a.findtext("defaults/" + who) == "auth_admin", who + " must ask for an administrator"
paths = [n.text for n in a.findall("annotate") if n.get("key") == "org.freedesktop.policykit.exec.path"]
assert paths == ["/usr/libexec/zorvan/zorvan-hide-rule-helper"], paths
PY
if [ "$(id -u)" -eq 0 ]; then
  # Refusals come before any file is touched, so root may be asked for them here.
  for request in "" "write /etc/passwd" "install" "install /etc/shadow" "remove /etc/passwd"; do
    # shellcheck disable=SC2086
    if "$helper" $request 2>/dev/null; then fail "the helper took: $request"; fi
  done
else
  "$helper" remove 2>/dev/null && fail "the helper ran for a user who is not root"
fi
python3 - "$work/root/usr/share/metainfo/org.zorvan.Zorvan.metainfo.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
c = ET.parse(sys.argv[1]).getroot()
assert c.findtext("id") == "org.zorvan.Zorvan", "metainfo id"
assert c.findtext("launchable") == "org.zorvan.Zorvan.desktop", "metainfo launchable"
PY

# The unprivileged user: nobody where this runs as root (CI), else the caller. Its executable
# folder must be read-only for it, as /usr/bin is.
chmod a-w "$work/root/usr/bin"
home="$work/home"
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
exe="$work/root/usr/bin/zorvan"
run() { "${as_user[@]}" env -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-}" "$@"; }

echo "== man page and --help"
run env QT_QPA_PLATFORM=offscreen "$exe" --help > "$work/help" 2>/dev/null
zcat "$work/root/usr/share/man/man1/zorvan.1.gz" | sed 's/\\-/-/g; s/\\f[BIR]//g' > "$work/man"
for option in $(grep -oE -- '--[a-z][a-z-]*' "$work/help" | sort -u); do
  grep -q -- "$option" "$work/man" || fail "the man page does not describe $option"
done
version="$(run env QT_QPA_PLATFORM=offscreen "$exe" --version 2>/dev/null)"
[ "$version" = "zorvan $(dpkg-deb -f "$deb" Version | cut -d- -f1)" ] || fail "--version says '$version'"
grep -q "zorvan ${version#zorvan }" "$work/man" || fail "the man page's version is not $version"
# --hide-rule prints the rule for the remembered sticks, without a display and without root.
printf '[Joysticks]\n0=0300c7a3443300002143000011010000,serial:A1,VPC Stick\n' > "$work/hide.ini"
chmod 644 "$work/hide.ini"
run env -u DISPLAY "$exe" --hide-rule --settings "$work/hide.ini" > "$work/rule" || fail "--hide-rule failed"
grep -qx '# zorvan-stick 3344:4321:serial:4131:56504320537469636b' "$work/rule" || fail "--hide-rule: $(cat "$work/rule")"

# One run of the window: starts it, clicks "Save Settings" and closes it again; $runner starts
# it (as the unprivileged user unless set otherwise), $exe is the program.
runner=(run)
save_once() {
  # A window left open (a failed save asks before closing) fails the run instead of hanging it.
  "${runner[@]}" timeout 90 xvfb-run -a -s "-screen 0 800x700x24" bash -c '
    set -euo pipefail
    "$0" "$@" & pid=$!
    "'"$root"'/scripts/xwindow.py" wait Zorvan 30
    sleep 1
    # Save Settings: right of the general settings, above the 70-pixel profile strip at the
    # bottom of the window.
    "'"$root"'/scripts/xwindow.py" click Zorvan 402 -123
    sleep 1
    "'"$root"'/scripts/xwindow.py" close Zorvan
    wait $pid
  ' "$exe" "$@"
}

echo "== a Save without --settings"
save_once
config="$home/.config/zorvan/zorvan.ini"
[ -f "$config" ] || fail "no $config after a Save"
grep -q '^Ver=1' "$config" || fail "$config is no settings file"
[ "$(ls -A "$work/root/usr/bin")" = zorvan ] || fail "something was written beside the executable"

echo "== a Save with --settings"
rm -rf "$home/.config"
given="$home/given.ini"
printf '[Main]\nPollInterval=17\n' > "$given"
[ "$(id -u)" -ne 0 ] || chown nobody "$given"
save_once --settings "$given"
grep -q '^Ver=1' "$given" || fail "--settings file not written"
grep -q '^PollInterval=17' "$given" || fail "--settings file not read (PollInterval lost)"
[ ! -e "$home/.config" ] || fail "a Save with --settings still wrote to ~/.config"

echo "== the installed program run as root, from /usr/bin"
# Root may write in /usr/bin, and still the settings go to root's configuration folder. The
# unpacked program is laid over the system's /usr/bin in a mount namespace of this run alone;
# whatever the run writes there lands in the overlay's upper folder, which must stay empty.
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: only root may start it so (run make package-test as root)"
elif ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: no mount namespace here (unshare --mount failed)"
else
  overlay="$work/overlay"
  roothome="$work/roothome"
  mkdir -p "$overlay/upper" "$overlay/work" "$roothome"
  in_usr_bin() {
    unshare --mount --propagation private bash -c '
      mount -t overlay overlay -o "lowerdir=$1:/usr/bin,upperdir=$2/upper,workdir=$2/work" /usr/bin || exit 1
      shift 2
      exec "$@"' bash "$work/root/usr/bin" "$overlay" "$@"
  }
  in_usr_bin cmp -s /usr/bin/zorvan "$exe" || fail "the overlay does not put the package's program in /usr/bin"
  [ -w /usr/bin ] || fail "root cannot write in /usr/bin here, so the check would prove nothing"
  runner=(in_usr_bin env -u XDG_CONFIG_HOME HOME="$roothome" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-}")
  exe=/usr/bin/zorvan
  save_once
  written="$(ls -A "$overlay/upper")"
  [ -z "$written" ] || fail "the program run as root wrote to /usr/bin: $written"
  [ -f "$roothome/.config/zorvan/zorvan.ini" ] || fail "no ~/.config/zorvan/zorvan.ini after root's Save"
  grep -q '^Ver=1' "$roothome/.config/zorvan/zorvan.ini" || fail "root's Save is no settings file"
fi
echo "package test passed"
