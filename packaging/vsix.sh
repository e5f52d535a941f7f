#!/usr/bin/env bash
# Makes the editor extension OUT/ravlo-rembic-VERSION.vsix from editor/vscode, with the per-kind
# grammars a build wrote into BUILD/docs/editor, the project's LICENSE and its version. The
# extension manager and the language client come from npm as editor/vscode/package-lock.json locks
# them (npm ci, in a temporary copy, so that the checkout is left as it was).
#   packaging/vsix.sh BUILD OUT VERSION      (packaging/package.sh runs it)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$1
OUT=$2
VERSION=$3
SOURCE=$ROOT/editor/vscode

STAGE=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-vsix.XXXXXX")
trap 'rm -rf "$STAGE"' EXIT
cp "$SOURCE"/package.json "$SOURCE"/package-lock.json "$SOURCE"/extension.js \
  "$SOURCE"/language-configuration.json "$SOURCE"/README.md "$SOURCE"/.vscodeignore "$STAGE/"
mkdir "$STAGE/syntaxes"
for kind in move color waveform particle; do
  cp "$BUILD/docs/editor/rembic-$kind.tmLanguage.json" "$STAGE/syntaxes/"
done
# The extension carries the project's licence, as every shipped set does.
cp "$ROOT/LICENSE" "$STAGE/LICENSE"
# The extension's version is the project's.
(cd "$STAGE" && node -e '
  const fs = require("fs");
  const manifest = JSON.parse(fs.readFileSync("package.json", "utf8"));
  manifest.version = process.argv[1];
  fs.writeFileSync("package.json", JSON.stringify(manifest, null, 2) + "\n");' "$VERSION")
(cd "$STAGE" && npm ci --no-audit --no-fund --loglevel=error)
rm -f "$OUT/ravlo-rembic-$VERSION.vsix"
(cd "$STAGE" && ./node_modules/.bin/vsce package --allow-missing-repository \
  -o "$OUT/ravlo-rembic-$VERSION.vsix")
