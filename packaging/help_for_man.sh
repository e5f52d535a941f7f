#!/bin/sh
# Runs a tool with the given options and shapes its text the way help2man reads it, so that the
# manual page made from --help keeps the help's structure: the first "usage:" line and the usage
# lines under it become the synopsis, and a command described in a hanging paragraph at the left
# margin ("check  Compiles ...") becomes a tagged paragraph like an option.
#   packaging/help_for_man.sh TOOL --help
tool=$1
shift
"$tool" "$@" | awk '
  NR == 1 && /^usage: / { sub(/^usage: /, "Usage: "); usage = 1; print; next }
  usage && /^ +[^ -]/ { sub(/^ +/, "  or:  "); print; next }
  { usage = 0 }
  /^$/ { block = 0; option = 0 }
  /^[^ ]/ { block = ($0 ~ /^[a-z]+  +[^ ]/); option = 0 }
  # Inside such a paragraph, an option of the command ("-W none  no warnings.") is a tagged
  # paragraph of its own, and the text after the options a paragraph again.
  block && /^ +-[^ ]/ { print ""; option = 1; print "  " $0; next }
  block && option && match($0, /^ +/) && RLENGTH <= 7 { print ""; option = 0 }
  block { print "  " $0; next }
  { print }'
