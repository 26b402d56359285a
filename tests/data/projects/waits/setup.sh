#!/bin/sh
# sh ./setup.sh GAME CHOICES: a first step that lasts until the test writes
# "go" into the project folder, so the work screen can be seen, then one
# launcher.
PROJECT=waits . ../harbor-tools/bin/steps.sh
step 1/2 "Waiting for the test"
while [ ! -f go ]; do sleep 0.05; done
step 2/2 "Making the launcher"
mkdir -p out
printf '#!/bin/sh\necho harbor\n' > out/harbor.sh
chmod +x out/harbor.sh
echo "Done."
