#!/bin/sh
# Says whether a program names libcrypto among the libraries it needs at
# start. readelf failing (or missing) fails the test rather than reading as
# "no libcrypto".
out=$(readelf -d "$1") || exit 1
case "$out" in
  *NEEDED*libcrypto*) echo "libcrypto needed at start-up" ;;
  *) echo "libcrypto opened on use" ;;
esac
