#!/bin/sh
# Runs only with its executable bit, which the archive must keep.
echo "stamped by harbor-tools"
