#!/bin/sh
# The program the test scripts wait for a game's lines with: it answers as grep -c would on the file
# as it ends up, however the writes fall between its reads (a line in pieces, a file cut short or
# made after the wait began), and says a bad pattern.
# Usage: wait-line-test.sh WAIT_LINE WORK
set -e
wait_line="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
log="$work/run.log"

# expect STATUS SECONDS COUNT PATTERN [WRITES...]: each write (text for printf, or "cut" to empty the
# file) is made in the background, a moment apart, while wait-line waits; it must end with STATUS.
expect() {
	want=$1 seconds=$2 count=$3 pattern=$4
	shift 4
	: > "$log"
	(for write in "$@"; do
		sleep 0.05
		if [ "$write" = cut ]; then : > "$log"; else printf "$write" >> "$log"; fi
	done) &
	writer=$!
	status=0
	"$wait_line" "$seconds" "$count" "$pattern" "$log" || status=$?
	wait "$writer"
	if [ "$status" -ne "$want" ]; then
		printf '%s\n' "wait-line $seconds $count '$pattern' after writes [$*]: status $status, not $want"
		exit 1
	fi
}

# Lines there already, and lines that come: as many as grep -c finds, alternatives included.
expect 0 60 2 'demo: level \(won\|lost\)' 'demo: level won\nother\ndemo: level lost\n'
# A line in two writes is one line, whether read before or after its end came.
expect 0 60 1 'level lost$' 'demo: level lo' 'st\n'
expect 1 0.5 2 'level lost' 'demo: level lo' 'st' '\n' 'other\n'
# The unfinished last line counts, as it does for grep.
expect 0 60 1 'shot ready' 'demo: shot ready at 3'
# A file emptied and written again, past where it was read to, is counted again from its start.
expect 1 0.5 3 'launch' 'launch\nlaunch\n' cut 'a line longer than the two before\nlaunch\n'
expect 0 60 3 'launch' 'launch\nlaunch\n' cut 'launch\nlaunch\nlaunch\n'

# A file made after the wait began.
rm -f "$work/later.log"
(sleep 0.1; echo "demo: start 1" > "$work/later.log") &
"$wait_line" 60 1 'start 1' "$work/later.log"
wait
# A folder that is not there: the time runs out.
status=0
"$wait_line" 0.2 1 x "$work/none/run.log" || status=$?
test "$status" -eq 1
# A bad pattern is named.
status=0
message=$("$wait_line" 1 1 'level \(' "$log" 2>&1) || status=$?
test "$status" -eq 2
echo "$message" | grep -qF 'bad pattern "level \("'
echo "wait-line: all cases as grep -c"
