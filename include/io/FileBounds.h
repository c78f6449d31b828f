#ifndef IO_FILEBOUNDS_H
#define IO_FILEBOUNDS_H

#include <cstdint>

namespace io
{
/**
 * The most a file of one kind may hold for io::readFile to read it whole, and
 * the kind's name for the line that refuses a larger one ("more than the 8 MiB
 * a state file may be"). A bound is a promise between a kind's writers and its
 * readers: each writer below says how it keeps its files within the bound, so
 * the engine never writes a file it then refuses to read. Each is far below
 * what would exhaust the memory of a small device.
 */
struct FileBound
{
	std::uint64_t bytes;
	const char* kind;
};

namespace bounds
{
/**
 * A service's JSON state: notifications, settings, leaderboard state, analytics. Settings and the
 * others hold kilobytes. The notifications are the one that grows with what a script asks: their
 * writer counts what each entry takes in the file and refuses (by name, the call returning false)
 * a schedule that would take the file past this.
 */
constexpr FileBound stateFile{8ull << 20, "state file"};
/**
 * The store's ledger: one entry for each unfinished purchase (and each owned non-consumable), of
 * some 200 bytes and its product's id twice (19 MiB for 100,000 pending purchases of "coins", about
 * 30 MiB with an id of 64 characters). The store counts the most an entry of its catalogue's longest
 * id can take and refuses a purchase that would take the ledger past this.
 */
constexpr FileBound ledger{64ull << 20, "store ledger"};
/**
 * The steps a service appended since its file was last written whole (and the journal taken over
 * by the version the writer has, read with it). Its writer hands the file whole to the file writer
 * once the journal holds 2 MiB (or a quarter of the file), and before a line would take it past
 * half of this writes the file whole first, so a journal stays under 8 MiB however fast steps come.
 * A line is one entry, and no entry is larger than its state file's writer lets the file be.
 */
constexpr FileBound journal{16ull << 20, "journal"};
/** A game's own save (settings.lua, highscores.lua, ...): a script may keep much in one. */
constexpr FileBound saveFile{64ull << 20, "save file"};
/** A catalogue a service reads from the bundle at its start (products, leaderboards). */
constexpr FileBound catalogue{8ull << 20, "catalogue"};
/** Any other file read whole, and what a caller that names no kind gets. */
constexpr FileBound anyFile{64ull << 20, "file"};
}
}

#endif
