#!/bin/sh
# Writes the Debian package's copyright file, in Debian's machine-readable format, to standard
# output: Ravlo's own files under the licence of the top folder's LICENSE, whose text, holder and
# year it takes from there, so that the two never disagree.
#   packaging/debian_copyright.sh [CHECKOUT]     (default: the checkout holding this script)
set -eu
CHECKOUT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
LICENSE=$CHECKOUT/LICENSE
if [ ! -s "$LICENSE" ]; then
  echo "debian_copyright.sh: $LICENSE is missing" >&2
  exit 1
fi
# "Copyright (c) YEAR HOLDER" of the licence.
notice=$(sed -n 's/^Copyright (c) //p' "$LICENSE" | head -1)
if [ -z "$notice" ] || ! head -1 "$LICENSE" | grep -q '^MIT License$'; then
  echo "debian_copyright.sh: $LICENSE is not the MIT licence with a Copyright (c) line" >&2
  exit 1
fi
cat <<HEADER
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Ravlo
Upstream-Contact: The Ravlo developers <ravlo@users.invalid>
Comment: The libraries and the font the tools use are separate Debian packages, each with
 its own copyright file; /usr/share/ravlo/THIRD-PARTY.md lists them with their licences.

Files: *
Copyright: $notice
License: Expat

License: Expat
HEADER
# The licence text after its title and copyright lines, indented one blank, with empty lines as
# " .".
sed '1,/^Copyright (c) /d' "$LICENSE" | sed '/./,$!d' | sed 's/^$/./; s/^/ /'
