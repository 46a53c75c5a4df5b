#!/usr/bin/env bash
# The Debian package as a user gets it: built from this build tree, unpacked into a temporary
# folder, its command started on the offscreen platform with a fresh home.
#
#   test_package.sh BUILD_DIR [CPACK]
set -euo pipefail
BUILD=$(cd "$1" && pwd)
CPACK=${2:-cpack}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
contains() {  # text part what
  case "$1" in *"$2"*) ;; *) fail "$3: \"$2\" not in: $1" ;; esac
}

"$CPACK" -G DEB -B "$WORK/out" --config "$BUILD/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log" >&2; fail "cpack"; }
VERSION=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
DEB="$WORK/out/ledra_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$DEB" ] || fail "no package $DEB: $(ls "$WORK/out")"

# The control fields a package manager shows; the libraries found by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$DEB" Package)" = ledra ] || fail "Package"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "Version"
[ -n "$(dpkg-deb -f "$DEB" Section)" ] || fail "no Section"
[ -n "$(dpkg-deb -f "$DEB" Maintainer)" ] || fail "no Maintainer"
contains "$(dpkg-deb -f "$DEB" Description)" "AutoIt" "Description"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libc6 libqt6widgets6 libqt6network6 libre2; do contains "$DEPENDS" "$lib" "Depends"; done

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
for f in usr/lib/ledra/Ledra_project usr/lib/ledra/gestion_server usr/share/ledra/Data/ModeleSaisieCompta.au3 \
         usr/share/ledra/Data/Parametres.ini usr/share/ledra/Data/Pays.db usr/share/ledra/Data/PaysFCFA.db \
         usr/share/ledra/Data/Psychotropes.db usr/share/ledra/Data/Stupefiants.db \
         usr/share/applications/org.ledra.Ledra.desktop usr/share/icons/hicolor/scalable/apps/org.ledra.Ledra.svg \
         usr/share/metainfo/org.ledra.Ledra.metainfo.xml; do
  [ -f "$ROOT/$f" ] || fail "$f is not in the package"
done
[ -L "$ROOT/usr/bin/ledra" ] && [ -x "$ROOT/usr/bin/ledra" ] || fail "usr/bin/ledra is not a link to the program"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/org.ledra.Ledra.metainfo.xml" >"$WORK/appstream.log" 2>&1 ||
  { cat "$WORK/appstream.log" >&2; fail "AppStream metadata"; }
DESKTOP=$(cat "$ROOT/usr/share/applications/org.ledra.Ledra.desktop")
contains "$DESKTOP" "Exec=ledra"$'\n' "desktop entry"
contains "$DESKTOP" "Icon=org.ledra.Ledra" "desktop entry"
contains "$DESKTOP" "Exec=ledra --demo" "desktop action"

# A fresh user: nothing in the home, started from elsewhere.
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$WORK"
LEDRA="$ROOT/usr/bin/ledra"
DATA="$HOME/.local/share/Ledra/Data"

[ "$("$LEDRA" --version)" = "Ledra $VERSION" ] || fail "--version says $("$LEDRA" --version)"

# The demonstration: Data/ made from the bundled files, the window fetches its invoices from
# the simulator, which ends with the program.
OUT=$("$LEDRA" --demo --self-test 2>"$WORK/err") || { cat "$WORK/err" >&2; fail "--demo --self-test: $OUT"; }
for f in "$ROOT"/usr/share/ledra/Data/*; do
  cmp -s "$f" "$DATA/$(basename "$f")" || fail "$(basename "$f") was not put in $DATA"
done
contains "$OUT" "Dossier de travail : $HOME/.local/share/Ledra" "working folder"
# The window's own texts, as shown: accents, and a no-break space before a colon.
NBSP=$(printf '\302\240')
contains "$OUT" "Statut au demarrage : Dossier de données $DATA${NBSP}: 6 fichiers ajoutés" "first start"
contains "$OUT" "(démonstration)" "window title"
echo "$OUT" | grep -Eq '^Factures : [1-9][0-9]* lignes$' || fail "no invoices listed: $OUT"
if pgrep -f "$ROOT/usr/lib/ledra/gestion_server" >/dev/null; then fail "the simulator outlived the program"; fi

# A later start keeps what the user has and puts back only what is missing; the
# demonstration never touches the user's settings.
printf '; le mien\r\n' >"$DATA/ModeleSaisieCompta.au3"
rm "$DATA/Pays.db"
OUT=$("$LEDRA" --demo --self-test 2>"$WORK/err") || { cat "$WORK/err" >&2; fail "second start: $OUT"; }
contains "$OUT" "1 fichier ajouté (Pays.db)" "second start"
[ "$(cat "$DATA/ModeleSaisieCompta.au3")" = $'; le mien\r' ] || fail "the user's template was replaced"
cmp -s "$ROOT/usr/share/ledra/Data/Pays.db" "$DATA/Pays.db" || fail "Pays.db did not come back"
cmp -s "$ROOT/usr/share/ledra/Data/Parametres.ini" "$DATA/Parametres.ini" || fail "the demonstration wrote the settings"

# Settings whose port is not a port: the window opens and names the key, nothing is fetched.
printf '[general]\r\nGestionServerIP=127.0.0.1\r\nGestionServerPort=99999\r\n' >"$DATA/Parametres.ini"
if OUT=$("$LEDRA" --self-test 2>"$WORK/err"); then fail "a port of 99999 passed the self-test: $OUT"; fi
contains "$OUT" "GestionServerPort" "bad port"
contains "$OUT" "99999" "bad port"
contains "$OUT" "Fenetre : Ledra TVA" "bad port"
echo "package ledra_${VERSION}: all checks passed"
