#!/bin/sh
# Ends with exit code 0 but makes no launcher.
PROJECT=no-launchers . ../harbor-tools/bin/steps.sh
step 1/1 "Nothing to make"
