#!/bin/sh
# sh ./setup.sh GAME CHOICES: steps, a progress counter with carriage
# returns, a helper of the second source, one launcher (two with the choice
# "editor"), and a background child left running (its pid in background.pid;
# it ignores the hang-up that the end of the session sends).
PROJECT=ok . ../harbor-tools/bin/steps.sh
step 1/3 "Checking the game"
echo "game: $1"
echo "choices: $2"
step 2/3 "Copying data"
for n in 25 50 75 100; do printf 'copy %s%%\r' "$n"; done
printf '\n'
../harbor-tools/bin/stamp.sh
step 3/3 "Making launchers"
mkdir -p out
printf '#!/bin/sh\necho harbor\n' > out/harbor.sh
case ",$2," in *,editor,*) printf '#!/bin/sh\necho editor\n' > out/editor.sh ;; esac
chmod +x out/*.sh
trap '' HUP
sleep 30 </dev/null >/dev/null 2>&1 &
echo $! > background.pid
echo "Done."
