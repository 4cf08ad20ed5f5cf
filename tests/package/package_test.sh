#!/usr/bin/env bash
# The Debian package as a landlord's machine gets it: built from this build
# folder, checked by lintian, unpacked into a root of its own and started
# from its menu entry's command, offscreen, for a user without data, up to
# the login window.
#   package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

fail() { echo "FAILED: $*" >&2; exit 1; }

command -v lintian >/dev/null || { echo "lintian is not installed (Debian package lintian)"; exit 77; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tenwick-package-test.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

deb=$(bash "$source_dir/tools/package.sh" --build-dir "$build_dir" --out "$tmp/out")
version=$(sed -n 's/^CPACK_PACKAGE_VERSION:.*=//p; s/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt" | head -1)
[ "$(basename "$deb")" = "tenwick_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

# No errors (warnings are shown).
lintian_rc=0
lintian --fail-on error "$deb" >"$tmp/lintian.txt" 2>&1 || lintian_rc=$?
grep -v 'root privileges' "$tmp/lintian.txt" || true
[ "$lintian_rc" -eq 0 ] || fail "lintian reports errors"

# Dependencies come from the libraries linked, never a development package.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *-dev*) fail "depends on a development package" ;; esac
for lib in libqt6core6 libqt6widgets6 libsodium23 libxlsxwriter; do
  case "$depends" in *"$lib"*) ;; *) fail "no dependency on $lib" ;; esac
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tenwick usr/share/tenwick/report/bill.html usr/share/tenwick/regioncode.dat \
         usr/share/tenwick/guide/index.html usr/share/applications/tenwick.desktop \
         usr/share/icons/hicolor/scalable/apps/tenwick.svg usr/share/man/man1/tenwick.1.gz \
         usr/lib/systemd/user/tenwick-backup.timer usr/lib/systemd/user/tenwick-batch-settle.timer \
         usr/share/doc/tenwick/copyright; do
  [ -e "$root/$f" ] || fail "$f is not in the package"
done
grep -q '^Name\[zh_CN\]=' "$root/usr/share/applications/tenwick.desktop" || fail "the menu entry has no Chinese name"
for option in --data-dir --demo --batch-settle --backup --copy-database --verify-log --database; do
  zcat "$root/usr/share/man/man1/tenwick.1.gz" | sed 's/\\-/-/g' | grep -q -- "$option" || fail "the manual page lacks $option"
done
[ "$("$root/usr/bin/tenwick" --version)" = "tenwick $version" ] || fail "the program does not give its version"

# Nothing of the source tree is compiled in: the program finds its files
# from where it is installed.
if grep -aqF "$source_dir/" "$root/usr/bin/tenwick"; then fail "the program holds a path of the source tree"; fi

# Started as the menu entry starts it, by a user with nothing yet.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/tenwick.desktop")
read -r program args <<<"$exec_line"
args=${args//%[fFuU]/}
home=$tmp/home
mkdir -p "$home"
env -u TENWICK_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/$program" $args >"$tmp/program.out" 2>&1 &
pid=$!
data=$home/.local/share/Tenwick
for _ in $(seq 1 120); do
  if grep -qs '登录窗口已打开' "$data"/logs/*Log.Txt; then break; fi
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/program.out" >&2; fail "the program ended before its login window"; }
  sleep 0.5
done
grep -qs '登录窗口已打开' "$data"/logs/*Log.Txt || { cat "$tmp/program.out" >&2; fail "no login window within a minute"; }
[ -f "$data/fw.db" ] || fail "no database in the user's data folder"
grep -qs "数据文件夹：$data" "$data"/logs/*Log.Txt || fail "the log does not name the data folder"
[ -z "$(ls "$root/usr/bin" | grep -v '^tenwick$')" ] || fail "the program wrote into its own folder"
if grep -q 'not found' "$tmp/program.out"; then cat "$tmp/program.out" >&2; fail "the program misses one of its files"; fi
echo "package $(basename "$deb") installed and started up to its login window"
