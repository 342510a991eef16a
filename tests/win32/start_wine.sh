#!/bin/sh
# Starts Wine for the Windows tests, with its output on /dev/null: makes the prefix if there is
# none yet, and leaves a wineserver, and Wine's own background programs, running until 30 seconds
# after the last Windows program. A Windows program that has to start them itself hands them its
# standard output, which CTest reads through a pipe, and its test then waits seconds for the
# pipe to close after the program has ended.
#
# usage: start_wine.sh <wineserver> <command that runs a Windows program>...
wineserver=$1
shift
mkdir -p "${WINEPREFIX:-$HOME/.wine}"
# This fails when a wineserver runs already for the prefix, which serves as well.
"$wineserver" -p30 </dev/null >/dev/null 2>&1
exec "$@" cmd /c exit </dev/null >/dev/null 2>&1
