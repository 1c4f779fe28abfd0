#!/bin/sh
# Builds SwopTR005.icc, the built-in CMYK output profile, from the SWOP
# Grade 5 characterisation data of ANSI CGATS/SWOP TR 005-2007 as Debian's
# icc-profiles-free ships it (TR005.ti3), with Debian's argyll (colprof).
# Then run BuiltinProfilesGen.py (see README.md) to refresh
# ../BuiltinProfiles.cpp.
#
# Usage: src/CMS/gen/MakeSwopProfile.sh   (from the project root)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=/usr/share/color/icc/TR005.ti3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data" "$work/SwopTR005.ti3"
cd "$work"
# -qm: medium quality (a 33-point CLUT per direction); -kr: the default
# black generation of a press profile.
colprof -qm -D "Norvance SWOP Grade 5 CMYK" \
  -C "Built from ANSI CGATS/SWOP TR 005-2007 characterization data" SwopTR005
cp SwopTR005.icc "$here/SwopTR005.icc"
