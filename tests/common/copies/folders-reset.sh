#!/bin/sh
# A "reset" while the game plays: its state, settings and save folders are removed, or renamed, under
# a running copy that buys a coin a frame, and a second copy starts on new folders. The first copy
# holds locks on the folders it had, not on their paths: it writes nothing more there and does not
# make them again (at its exit neither), so no purchase is numbered and applied by both copies.
# Usage: folders-reset.sh ENGINE SOURCE_DIR WORK
set -e
engine="$1"
repo="$2"
work="$3"
common="$(dirname "$0")/.."
. "$common/work-folder.sh"
. "$common/wait-for-line.sh"
. "$common/background.sh"
. "$common/coin-game.sh"
. "$(dirname "$0")/applied-coins.sh"
export ENGINE_BUILD="$(dirname "$engine")"
game="$work/coins"
make_coin_game "$game" "$repo/docs/first-game.md"
applied_coins "$game"
folders="state/test.coins config/test.coins data/test.coins"
failed=0
for how in remove rename; do
	home="$work/$how"
	mkdir -p "$home"
	export XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
	start_background first_pid env COINS_BUY=1000000 "$engine" --data "$game" --frames 1000000 --size 240x160 > "$home/first.log" 2>&1
	wait_for_lines "coins: applied" "$home/first.log" 20 120
	for folder in $folders; do
		if [ $how = remove ]; then
			# A copy writing into it meanwhile may keep rm from removing the folder itself at once.
			tries=0
			until rm -rf "$home/$folder" 2>/dev/null || [ $tries -ge 20 ]; do
				tries=$((tries + 1))
			done
		else
			mv "$home/$folder" "$home/$folder.old"
		fi
	done
	before=$(wc -l < "$home/first.log")
	# The first copy finds its folders gone at its next purchase; before, it bought on.
	lost_or_bought() {
		grep -aq "was moved or removed while this copy of the game ran" "$home/first.log" ||
			[ "$(tail -n +$((before + 1)) "$home/first.log" | grep -ac "coins: applied")" -ge 20 ]
	}
	within 120 "the first copy finding its folders gone" lost_or_bought
	made=""
	for folder in $folders; do
		[ ! -e "$home/$folder" ] || made="$made $folder"
	done
	start_background second_pid env COINS_BUY=30 "$engine" --data "$game" --frames 300 --size 240x160 > "$home/second.log" 2>&1
	second_waits_or_ended() {
		grep -aq "Another copy of the game" "$home/second.log" || ! background_group_running "$second_pid"
	}
	within 120 "the second copy ended" second_waits_or_ended
	snapshot() {
		(cd "$home" && find state/test.coins config/test.coins data/test.coins -type f ! -name .lock -exec md5sum {} + 2>/dev/null | sort)
	}
	snapshot > "$home/second.files"
	kill -TERM "$first_pid"
	{ wait "$first_pid"; } 2>/dev/null || true
	{ wait "$second_pid"; } 2>/dev/null || true
	snapshot > "$home/after.files"
	if grep -aq "Another copy of the game" "$home/second.log"; then
		echo "$how: the second copy waited for the first, which held folders it had made again" >&2
		failed=1
	fi
	tail -n +$((before + 1)) "$home/first.log" | sed -n 's/^coins: heard //p' | sort -u > "$home/first.ids"
	sed -n 's/^coins: heard //p' "$home/second.log" | sort -u > "$home/second.ids"
	twice=$(comm -12 "$home/first.ids" "$home/second.ids" | wc -l)
	echo "$how: after the reset the first copy heard $(wc -l < "$home/first.ids") purchases (applied $(tail -n +$((before + 1)) "$home/first.log" | grep -c "^coins: applied")), the second" \
		"$(wc -l < "$home/second.ids") (applied $(grep -c "^coins: applied" "$home/second.log")), $twice of them both; folders made again by the first:${made:- none}"
	if [ "$twice" -ne 0 ] || [ -n "$made" ] || [ ! -s "$home/second.ids" ]; then
		failed=1
	fi
	if ! cmp -s "$home/second.files" "$home/after.files"; then
		echo "$how: the first copy wrote into the second's folders as it ended" >&2
		diff "$home/second.files" "$home/after.files" >&2 || true
		failed=1
	fi
	grep -aq "was moved or removed while this copy of the game ran" "$home/first.log" || { echo "$how: the first copy said nothing" >&2; failed=1; }
done
exit $failed
