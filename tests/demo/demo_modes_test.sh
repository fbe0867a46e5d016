#!/usr/bin/env bash
# Runs the demo (scripts/run without its install and build steps) in fresh
# program and cache folders under a umask of 022, lets the window start and
# settle, stops it, then walks both folders: every folder must be 0700 and
# every file 0600.
set -euo pipefail
source_dir=$1
binary_dir=$2
work=$(mktemp -d)
run_pid=""
stop_demo() {
  [[ -z $run_pid ]] && return
  kill -TERM -- "-$run_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$run_pid" 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  run_pid=""
}
trap 'stop_demo; rm -rf "$work"' EXIT

export DAYBOOK_HOME=$work/home DAYBOOK_CACHE=$work/cache
export DAYBOOK_RUN_BUILT=$binary_dir
# No demo mail server here: the mail tests run their own Dovecot.
export DAYBOOK_IMAP_URL=imaps://127.0.0.1:9
umask 022
setsid "$source_dir/scripts/run" >"$work/run.log" 2>&1 &
run_pid=$!

# The window is up once its process runs; then it gets a few seconds to
# write what it writes at start.
started=""
for _ in $(seq 1 600); do
  if pgrep -f "^$binary_dir/daybook\$" >/dev/null; then started=1; break; fi
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $started ]]; then
  echo "the demo's window did not start:"
  cat "$work/run.log"
  exit 1
fi
sleep 8
stop_demo

[[ -f $DAYBOOK_HOME/daybook.ini && -d $DAYBOOK_HOME/bees && -d $DAYBOOK_HOME/smsout ]] || {
  echo "the demo did not set up its program folder:"
  ls -laR "$work"
  cat "$work/run.log"
  exit 1
}
# The window's single-instance socket (in the program folder when there is
# no runtime folder) is the user's alone too.
loose=$(find "$DAYBOOK_HOME" "$DAYBOOK_CACHE" \( -type d ! -perm 700 \) -o \( -type f ! -perm 600 \) -o \
  \( -type s ! -perm 700 ! -perm 600 \) -o \( ! -type d ! -type f ! -type s \) 2>/dev/null | sed "s|^$work/||")
if [[ -n $loose ]]; then
  echo "not private after the demo run:"
  (cd "$work" && find home cache -printf '%m %y %p\n' | sort -k3)
  exit 1
fi
echo "$(find "$DAYBOOK_HOME" "$DAYBOOK_CACHE" | wc -l) entries, all private:"
(cd "$work" && find home cache -printf '%m %y %p\n' | sort -k3)
