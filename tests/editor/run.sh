#!/usr/bin/env bash
# Installs editor/vscode's npm packages as its package-lock.json locks them (npm ci, again only when
# the lock file changed) into BUILD/editor-npm, then runs grammar_test.js on the built grammars.
#   tests/editor/run.sh BUILD SOURCE
set -euo pipefail
BUILD=$1
SOURCE=$2
NPM_DIR=$BUILD/editor-npm
mkdir -p "$NPM_DIR"
if ! cmp -s "$SOURCE/editor/vscode/package-lock.json" "$NPM_DIR/package-lock.json" ||
    [ ! -d "$NPM_DIR/node_modules" ]; then
  cp "$SOURCE/editor/vscode/package.json" "$SOURCE/editor/vscode/package-lock.json" "$NPM_DIR/"
  (cd "$NPM_DIR" && npm ci --no-audit --no-fund --loglevel=error >npm.log 2>&1) || {
    cat "$NPM_DIR/npm.log" >&2
    exit 1
  }
fi
node --check "$SOURCE/editor/vscode/extension.js"
NODE_PATH=$NPM_DIR/node_modules exec node "$SOURCE/tests/editor/grammar_test.js" \
  "$BUILD/docs/editor" "$SOURCE"
