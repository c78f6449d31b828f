#ifndef IO_FILEBOUNDS_H
#define IO_FILEBOUNDS_H

#include <cstdint>

namespace io
{
/**
 * The most a file of one kind may hold for io::readFile to read it whole, and
 * the kind's name for the line that refuses a larger one ("more than the 8 MiB
 * a state file may be"). Each is far above what the engine writes, and far
 * below what would exhaust the memory of a small device.
 */
struct FileBound
{
	std::uint64_t bytes;
	const char* kind;
};

namespace bounds
{
/** A service's JSON state: store ledger, notifications, settings, leaderboard state, analytics. Kilobytes in play. */
constexpr FileBound stateFile{8ull << 20, "state file"};
/** The steps a service appended since its file was last written whole: tidied often, but it may outgrow its file in between. */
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
