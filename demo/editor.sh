#!/bin/sh
# The demo's editor: appends one line to the file it is given instead of
# opening an editor, so that the demo runs without a terminal. Point the
# editor setting of tvk.cfg at a real editor to write messages yourself.
printf 'Written with the demo editor.\n' >> "$1"
