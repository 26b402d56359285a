#!/bin/sh
# Writes until its disk is full, then gives up with a reason and exit code 1.
PROJECT=fills . ../harbor-tools/bin/steps.sh
step 1/1 "Filling the disk"
if ! cat /dev/zero > filler 2>/dev/null; then
  echo "Setup stopped: no room for the filler"
  exit 1
fi
