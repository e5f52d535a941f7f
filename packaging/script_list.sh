#!/bin/sh
# Writes the list of the shipped scripts to standard output: per folder, each file with the first
# sentence of the comment it opens with, so the list follows the library as it grows.
#   packaging/script_list.sh [LIBRARY]     (default: the checkout holding this script)
set -eu
LIBRARY=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# The first sentence of a file's opening comment, on one line.
describe() {
  awk '
    /^[ \t]*\/\// { sub(/^[ \t]*\/\/+[ \t]*/, ""); text = text (text == "" ? "" : " ") $0; next }
    /^[ \t]*$/ && text == "" { next }
    { exit }
    END {
      if (text == "") { print "(no description)"; exit }
      cut = match(text, /[.!?] /)
      print cut ? substr(text, 1, cut) : text
    }' "$1"
}

echo "The scripts of this package, with what each one does."
for kind in "Moves:*.rms:move scripts, how the picture flows and fades" \
            "Color:*.rcs:color scripts, the palettes" \
            "WaveForm:*.rws:waveform scripts, the lines drawn from the sound" \
            "Particle:*.rps:particle scripts, groups of moving dots"; do
  folder=${kind%%:*}
  rest=${kind#*:}
  pattern=${rest%%:*}
  what=${rest#*:}
  echo
  echo "$folder ($what)"
  # Names in the order of the C locale, the same on every machine.
  for file in $(cd "$LIBRARY/$folder" && LC_ALL=C ls -d $pattern 2>/dev/null); do
    printf '  %-22s %s\n' "$file" "$(describe "$LIBRARY/$folder/$file")"
  done
done
