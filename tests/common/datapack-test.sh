#!/bin/sh
# The packer: same bytes whatever the file times, a round trip through unpack, several files in
# one run, a clear failure naming a file that is not a pack or cannot be read or written, and the
# usage line for bad arguments.
set -e
datapack="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
printf 'answer = 42\nname = "x"\n' > "$work/a.lua"
"$datapack" pack "$work/a.lua" "$work/one.pak"
touch -d "2001-01-01 00:00:00" "$work/a.lua"
"$datapack" pack "$work/a.lua" "$work/two.pak"
cmp "$work/one.pak" "$work/two.pak"
test $(( $(stat -c %s "$work/one.pak") % 16 )) -eq 0
"$datapack" unpack "$work/one.pak" > "$work/back.lua"
cmp "$work/a.lua" "$work/back.lua"
# Packing over an existing output replaces it.
printf 'answer = 43\n' > "$work/a.lua"
"$datapack" pack "$work/a.lua" "$work/one.pak"
test "$("$datapack" unpack "$work/one.pak")" = "answer = 43"
# Several files in one run, each its own pack; the first that cannot be read ends the run, named,
# with what came before it packed.
printf 'b = 2\n' > "$work/b.lua"
"$datapack" pack "$work/a.lua" "$work/pair-a.pak" "$work/b.lua" "$work/pair-b.pak"
cmp "$work/one.pak" "$work/pair-a.pak"
test "$("$datapack" unpack "$work/pair-b.pak")" = "b = 2"
set +e
msg=$("$datapack" pack "$work/b.lua" "$work/first.pak" "$work/missing.lua" "$work/second.pak" "$work/a.lua" "$work/third.pak" 2>&1)
rc=$?
set -e
test $rc -eq 1
echo "$msg" | grep -q "$work/missing.lua"
test -e "$work/first.pak" && test ! -e "$work/second.pak" && test ! -e "$work/third.pak"
for bad in "$work/a.lua" "$work/missing.pak"; do
	set +e
	msg=$("$datapack" unpack "$bad" 2>&1)
	rc=$?
	set -e
	test $rc -eq 1
	echo "$msg" | grep -q "$bad"
done
head -c 32 "$work/one.pak" > "$work/cut.pak"
set +e
"$datapack" unpack "$work/cut.pak" >/dev/null 2>&1
test $? -eq 1 || exit 1
set -e

. "$(dirname "$0")/../support/expect-exit.sh"
expect() { expect_exit "$datapack" "$@"; }
mkdir -p "$work/folder" "$work/outdir.pak"
# Failing file operations name the file.
expect 1 "$work/folder" pack "$work/folder" "$work/out.pak"
expect 1 "$work/missing.lua" pack "$work/missing.lua" "$work/out.pak"
expect 1 "$work/outdir.pak" pack "$work/a.lua" "$work/outdir.pak"
expect 1 "$work/no/such/out.pak" pack "$work/a.lua" "$work/no/such/out.pak"
expect 1 "$work/folder" unpack "$work/folder"
test ! -e "$work/out.pak"
# Bad arguments get the usage line.
expect 2 "usage: datapack"
expect 2 "usage: datapack" pack
expect 2 "usage: datapack" pack "$work/a.lua"
expect 2 "usage: datapack" unpack
expect 2 "usage: datapack" bogus x y
expect 2 "usage: datapack" pack a b c
expect 2 "usage: datapack" check

# check compiles without running: a good file passes, each bad one is named by the path given,
# whole however long, and its line; a file that cannot be read is named too.
printf 'x = 1\nerror("not run")\n' > "$work/good.lua"
deep="$work/src/a/folder/deep/enough/that/the/interpreter/would/cut/its/name"
mkdir -p "$deep"
printf 'x = 1\nif x\nif x then end end\n' > "$deep/bad.lua"
printf 'y = = 2\n' > "$work/worse.lua"
"$datapack" check "$work/good.lua"
set +e
msg=$("$datapack" check "$work/good.lua" "$deep/bad.lua" "$work/worse.lua" "$work/missing.lua" 2>&1)
rc=$?
set -e
echo "$msg"
test $rc -eq 1
test "$(echo "$msg" | sed -n 1p)" = "$deep/bad.lua:3: 'then' expected near 'if'"
test "$(echo "$msg" | sed -n 2p)" = "$work/worse.lua:1: unexpected symbol near '='"
echo "$msg" | sed -n 3p | grep -qF "cannot read $work/missing.lua"
test "$(echo "$msg" | wc -l)" -eq 3
exit 0
