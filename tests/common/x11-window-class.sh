#!/bin/sh
# A game named with letters outside ASCII (the demo as "Café € Démo") in a window through real X11:
# the title (_NET_WM_NAME) is the name in UTF-8, and the class (WM_CLASS, a Latin-1 property) is
# the name in ASCII, "Cafe u20ac Demo"; a second copy still finds the running one's window by it,
# which has the focus once the second copy's box is answered.
set -e
engine="$1"
work="$2"
. "$(dirname "$0")/work-folder.sh"
. "$(dirname "$0")/x11-input.sh"
game="$work/game"
cp -R "$(dirname "$engine")/demo" "$game"
printf 'Caf\303\251 \342\202\254 D\303\251mo\n' > "$game/data_iphone/game-name"
name=$(cat "$game/data_iphone/game-name")

x11_start
log="$work/run.log"
x11_engine "$log" --data "$game" --user "$work/user"
wait_for_line "demo: shot ready at" "$log" 60
title=$(xprop -id "$window" _NET_WM_NAME)
if [ "$title" != "_NET_WM_NAME(UTF8_STRING) = \"$name\"" ]; then
	echo "the window is titled $title" >&2
	exit 1
fi
class=$(xprop -id "$window" WM_CLASS)
if [ "$class" != 'WM_CLASS(STRING) = "Cafe u20ac Demo", "Cafe u20ac Demo"' ]; then
	echo "the window's class is $class" >&2
	exit 1
fi
echo "$class"

# A second copy's box, named in UTF-8, which xdotool's name search does not read: xwininfo does.
message_found() {
	message=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$name is already running\"" | awk '{print $1}' | head -n 1)
	[ -n "$message" ]
}
start_background second stdbuf -oL -eL "$engine" --window --data "$game" --user "$work/user" > "$work/second.log" 2>&1
within 60 "no window saying the game is already running (see $work/second.log)" message_found
xdotool windowfocus --sync "$message" key Return
status=0
wait "$second" || status=$?
test "$status" -eq 1
within 30 "the running copy's window was not brought forward: the focus is on $(xdotool getwindowfocus)" \
	sh -c "[ \"\$(xdotool getwindowfocus)\" = $window ]"
x11_stop_engine
test "$engine_status" -eq 0
