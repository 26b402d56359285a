# Sourced by the fixture projects' setups: a window title, then step lines
# as a colourful terminal program prints them.
esc=$(printf '\033')
step() { printf '%s[1m%s[32m[%s]%s[0m %s\r\n' "$esc" "$esc" "$1" "$esc" "$2"; }
printf '%s]0;%s setup\007' "$esc" "$PROJECT"
