#!/bin/sh
# Runs until stopped: a child, and a daemon that leaves the session, the
# terminal and its parent (pids in setup.pid, child.pid and daemon.pid);
# "ready" appears once all run.
PROJECT=hangs . ../harbor-tools/bin/steps.sh
rm -f ready child.pid daemon.pid
echo $$ > setup.pid
step 1/2 "Compiling"
sleep 300 &
echo $! > child.pid
( setsid sh -c 'echo $$ > daemon.pid.new; mv daemon.pid.new daemon.pid; exec sleep 300' </dev/null >/dev/null 2>&1 & )
while [ ! -f daemon.pid ]; do sleep 0.05; done
touch ready
wait
