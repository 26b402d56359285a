#!/bin/sh
# Gives up with a reason and exit code 3.
PROJECT=fails . ../harbor-tools/bin/steps.sh
step 1/2 "Checking the game"
echo "Setup stopped: missing game file"
exit 3
