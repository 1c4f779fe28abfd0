#!/bin/sh
# Says, for each library named after the program, whether the program needs
# it at start or opens it on use:
#   libraries-on-use.sh PROGRAM libcrypto libexpat ...
# readelf failing (or missing) fails the test rather than reading as "opened
# on use".
out=$(readelf -d "$1") || exit 1
shift
for library in "$@"; do
    case "$out" in
      *"NEEDED"*"[$library."*) echo "$library needed at start-up" ;;
      *) echo "$library opened on use" ;;
    esac
done
