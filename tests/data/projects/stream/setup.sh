#!/bin/sh
# sh ./setup.sh GAME CHOICES: STREAM_LINES lines of coloured compiler-like
# output (default 6000; every 50th a warning in Chinese) at about
# STREAM_RATE lines a second (default 1000), in twenty batches a second,
# each followed by a progress counter redrawn with carriage returns; then
# one launcher, and "finished" in the project folder for whoever waits for
# the end.
PROJECT=stream . ../harbor-tools/bin/steps.sh
lines=${STREAM_LINES:-6000}
rate=${STREAM_RATE:-1000}
batch=$(( (rate + 19) / 20 ))
rm -f finished
step 1/2 "Compiling"
n=0
began=$(date +%s%N)
batches=0
while [ "$n" -lt "$lines" ]; do
  i=0
  while [ "$i" -lt "$batch" ] && [ "$n" -lt "$lines" ]; do
    n=$((n + 1))
    i=$((i + 1))
    printf '\033[1;32m[%d/%d]\033[0m Building C object \033[36msrc/unit%d.c.o\033[0m \033[2m(-O2 -g)\033[0m\n' \
      "$n" "$lines" "$n"
    if [ $((n % 50)) -eq 0 ]; then printf 'src/unit%d.c:12:5: 警告：未使用的变量“缓冲区”\n' "$n"; fi
  done
  printf 'progress %d%%\r' $((n * 100 / lines))
  printf 'progress %d%% \r' $((n * 100 / lines))
  # Sleeps until this batch's place on the clock: the rate does not drift.
  batches=$((batches + 1))
  wait=$(( (began + batches * 50000000 - $(date +%s%N)) / 1000000 ))
  if [ "$wait" -gt 0 ]; then sleep "$(printf '0.%03d' "$wait")"; fi
done
printf '\n'
step 2/2 "Making the launcher"
mkdir -p out
printf '#!/bin/sh\necho stream\n' > out/stream.sh
chmod +x out/stream.sh
echo "Done."
touch finished
