#!/usr/bin/env bash
# The Windows installer from a Windows build's programs, stripped:
#   scripts/windows-package.sh <Windows build dir> <setup.exe to write>
# Takes the programs, libcurl-x64.dll and, when the build has it, the window module with the
# Qt files beside it; NSIS (makensis) packs them with packaging/windows/tervane-agent.nsi.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BIN=$(realpath "$1")/bin
OUT=$(realpath -m "$2")
WORK=$ROOT/build/windows/pacote
STAGE=$WORK/programas
START=$SECONDS
PROGRAMAS=(tervane-agent.exe tervane-core.exe tervane-lembretes.exe email-notificador.exe
    wa-notificador.exe libcurl-x64.dll)

rm -rf "$WORK" && mkdir -p "$STAGE"
for f in "${PROGRAMAS[@]}"; do
    [[ -f $BIN/$f ]] || { echo "$BIN/$f is missing: build the Windows programs first" >&2; exit 1; }
    cp "$BIN/$f" "$STAGE/"
done
# The window module and, for a Qt that is not linked in, its DLLs and plugin folders.
shopt -s nullglob
for f in "$BIN"/tervane-agent-ui.dl[l] "$BIN"/Qt6*.dll; do cp "$f" "$STAGE/"; done
for d in platforms styles imageformats iconengines tls; do
    [[ -d $BIN/$d ]] && cp -r "$BIN/$d" "$STAGE/"
done
shopt -u nullglob
find "$STAGE" -name '*.exe' -exec x86_64-w64-mingw32-strip --strip-all {} +
find "$STAGE" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# What the installer copies and, in reverse, what the uninstaller removes: only its own
# files, so a fbclient.dll put beside the programs by hand stays.
(
    cd "$STAGE"
    find . -type d | sort | while read -r d; do
        rel=${d#./}; rel=${rel#.}
        win=${rel//\//\\}
        echo "SetOutPath \"\$INSTDIR${win:+\\$win}\""
        find "$d" -maxdepth 1 -type f | sort | while read -r f; do
            echo "File \"$STAGE/${f#./}\""
        done
    done
) >"$WORK/arquivos.nsh"
(
    cd "$STAGE"
    find . -type f | sort | while read -r f; do
        rel=${f#./}
        echo "Delete \"\$INSTDIR\\${rel//\//\\}\""
    done
    find . -mindepth 1 -type d | sort -r | while read -r d; do
        rel=${d#./}
        echo "RMDir \"\$INSTDIR\\${rel//\//\\}\""
    done
) >"$WORK/remover.nsh"

VERSION=$(git describe --tags --always --dirty 2>/dev/null || echo dev)
mkdir -p "$(dirname "$OUT")"
makensis -V2 -NOCD -DSTAGE="$STAGE" -DFILES="$WORK/arquivos.nsh" -DUNFILES="$WORK/remover.nsh" \
    -DOUT="$OUT" -DVERSION="$VERSION" packaging/windows/tervane-agent.nsi >"$WORK/makensis.log" 2>&1 ||
    { cat "$WORK/makensis.log" >&2; exit 1; }
echo "  $(basename "$OUT"): $(du -h "$OUT" | cut -f1), $(du -sh "$STAGE" | cut -f1) of programs ($((SECONDS - START)) s)"
