#!/bin/sh
# The Linux twin of setup.cmd: the same output, byte for byte, as cmd writes it
# (cmd's title command sets the console's title with no line of its own).
esc=$(printf '\033')
step() { printf '%s[1m%s[32m[%s]%s[0m %s\r\n' "$esc" "$esc" "$1" "$esc" "$2"; }
printf '%s]0;windows setup\007' "$esc"
step 1/3 "Checking the game"
printf 'game: %s\r\nchoices: %s\r\n' "$1" "$2"
step 2/3 "Copying data"
cat progress.txt
step 3/3 "Making launchers"
mkdir -p out
printf '#!/bin/sh\n' > out/play.sh
chmod +x out/play.sh
printf 'Done.\r\n'
