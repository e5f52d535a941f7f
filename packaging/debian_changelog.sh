#!/bin/sh
# Writes the Debian package's changelog to standard output, made from CHANGELOG.md: one entry per
# release heading "## VERSION — YYYY-MM-DD", newest first as there; its "### " headings become
# "[ ... ]" lines and its list items "*" items. Fails when the newest release is not the given
# version (the project's), so that a package never ships without its release's entry.
#   packaging/debian_changelog.sh CHECKOUT VERSION MAINTAINER
set -eu
CHANGELOG=$1/CHANGELOG.md
VERSION=$2
MAINTAINER=$3
if [ ! -s "$CHANGELOG" ]; then
  echo "debian_changelog.sh: $CHANGELOG is missing" >&2
  exit 1
fi
newest=$(sed -n 's/^## \([0-9][0-9.]*\) .*/\1/p' "$CHANGELOG" | head -1)
if [ "$newest" != "$VERSION" ]; then
  echo "debian_changelog.sh: the newest release in $CHANGELOG is \"$newest\", not the project's version $VERSION" >&2
  exit 1
fi
# "VERSION STAMP" per release, the date as Debian writes it (at noon UTC; the day is what counts).
dates=$(sed -n 's/^## \([0-9][0-9.]*\) [^0-9]*\([0-9-]*\).*/\1 \2/p' "$CHANGELOG" |
  while read -r version day; do
    printf '%s %s\n' "$version" "$(LC_ALL=C date -u -d "$day 12:00" '+%a, %d %b %Y %H:%M:%S +0000')"
  done)
# Items are filled again to 78 columns, as Debian's tools keep changelog lines within 80.
awk -v maintainer="$MAINTAINER" -v dates="$dates" '
  BEGIN {
    n = split(dates, lines, "\n")
    for (i = 1; i <= n; ++i) { v = lines[i]; sub(/ .*/, "", v); s = lines[i]; sub(/^[^ ]+ /, "", s); stamps[v] = s }
  }
  function flush(   count, words, i, line) {
    if (item == "") return
    count = split(item, words, " ")
    line = "  *"
    for (i = 1; i <= count; ++i) {
      if (length(line) + 1 + length(words[i]) > 78 && line != "  *" && line != "   ") { print line; line = "   " }
      line = line " " words[i]
    }
    print line
    item = ""
  }
  function close_entry() {
    flush()
    if (version == "") return
    print ""
    print " -- " maintainer "  " stamps[version]
    print ""
  }
  /^## [0-9]/ { close_entry(); version = $2; print "ravlo (" version ") unstable; urgency=medium"; print ""; next }
  version == "" { next }
  /^### / { flush(); sub(/^### /, ""); print "  [ " $0 " ]"; next }
  /^- / { flush(); sub(/^- /, ""); item = $0; next }
  /^  [^ ]/ && item != "" { sub(/^  /, ""); item = item " " $0; next }
  /^[^ #]/ { flush(); item = $0; next }
  /^$/ { flush(); next }
  END { close_entry() }
' "$CHANGELOG"
