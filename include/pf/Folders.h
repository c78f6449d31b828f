#ifndef PF_FOLDERS_H
#define PF_FOLDERS_H

#include <functional>
#include <string>

namespace pf
{
/**
 * Where the platform services keep their files: each game its own folders,
 * named after the game (id()), so two games never share a ledger, a
 * notification or a setting. Absolute XDG variables win, otherwise the home
 * folder's defaults (io::detail::xdgBaseFolder, the one lookup). The
 * folders are made when missing and io::IOException is thrown when that
 * fails.
 */
class Folders
{
public:
	/** The game's name: the name of its bundle's (--data) folder, "engine" when it has none. */
	static std::string game();

	/**
	 * The game's name as the player reads it (its window's title): the one line of
	 * data_iphone/game-name (UTF-8, 1 to 100 characters, none of them control characters), else
	 * game(). A file that cannot be read or holds no such name is named in a line and game() is used.
	 */
	static std::string name();

	/**
	 * The name the game's folders are kept under: the identifier its data declares in
	 * data_iphone/game-id (one line), else folderId(). Throws io::IOException naming the file when
	 * that cannot be read (a link to nothing among them) or holds no usable identifier: "engine"
	 * and "engine-game" are none, being the shared folder's and folderId() of a game in "engine".
	 */
	static std::string id();
	/** The name the game's folders had before it declared an identifier: game(), but "engine-game" for "engine", the name earlier versions shared. */
	static std::string folderId();

	/** $XDG_CONFIG_HOME/<id>, or ~/.config/<id>: user defaults. */
	static std::string config();
	/** $XDG_STATE_HOME/<id>, or ~/.local/state/<id>: service state files. */
	static std::string state();

	/** The same paths without making them (nothing on disk is touched). */
	static std::string configPath();
	static std::string statePath();
	/** $XDG_DATA_HOME/<id>, or ~/.local/share/<id>: the save files of a game run without a user folder of its own. */
	static std::string userPath();

	/**
	 * The default user folder (userPath()), made when missing. A game that
	 * declares an identifier first takes the save folder it had under
	 * folderId() (marked taken there, not removed; while that copy cannot
	 * be made whole, that folder is returned). At a game's
	 * first start, when it does not exist yet, it begins as a copy of the
	 * folder that earlier versions shared between every game
	 * ($XDG_DATA_HOME/engine), without the web pages' data that earlier
	 * versions kept there too (one holding nothing else holds no saves
	 * to take). While that copy cannot be made whole (a save
	 * this user cannot read) a line names the file and the shared folder
	 * itself is returned: the next start tries the copy again. Called once
	 * this copy holds the game's state and settings folders
	 * (lockForThisCopy()), so a second copy never takes the same folders.
	 */
	static std::string user();

	/**
	 * Takes the state and settings the game kept under folderId() before it
	 * declared an identifier. Then, earlier versions kept the state and
	 * settings of every game in one place ($XDG_STATE_HOME/engine,
	 * $XDG_CONFIG_HOME/engine): the first game to start takes the store
	 * ledger, notifications and user defaults there (with their journals;
	 * its own kept when it has them) and moves them aside as
	 * "<name>.taken-by-<id>", so no other game takes them again. Ledger
	 * entries of products its catalogue does not list stay in the shared
	 * ledger for the game that sells them. A shared file that cannot be read
	 * or moved aside keeps the game's own from being made in this run. Called
	 * once this copy holds its lock, before the services start.
	 */
	static void takeEarlierState();

	/**
	 * What a copy does while another copy of the game holds a lock, given the
	 * lock file: true waits for the other to end, false gives up.
	 */
	typedef std::function<bool(const std::string& lockFile)> WhileHeld;

	/**
	 * Makes this process the one running copy of the game on its folders: an
	 * advisory lock (flock) on the state and settings folders themselves and
	 * on userFolder (none when it is empty), held until the process ends; a
	 * file deleted in them cannot take it away. The folders the game kept
	 * under its folder's name and has not taken yet (see takeEarlierState())
	 * are locked first, in the order a copy started under that name locks
	 * them, so that such a copy still running keeps this one waiting before
	 * anything is taken from under it. "<folder>/.lock" holds the
	 * holder's pid, for the line of a copy that waits. Called before anything
	 * of the game's is read or taken (user(), takeEarlierState()); a game
	 * without a user folder of its own calls it again with user() once it
	 * holds the others. While another copy holds one, a line names the lock
	 * file (and the holder's pid, where the system confirms it holds the
	 * lock) and this copy waits for it to end; with `whileHeld` given, a copy
	 * still held after a short grace asks it whether to go on waiting. False
	 * (and a line) when it gave up, or when SIGINT or SIGTERM came while it
	 * waited (those signals are taken, not handled). A folder that cannot be
	 * made or locked is said in a line and left unlocked; the store and
	 * notifications then refuse to work in this run (holdLock()).
	 */
	static bool lockForThisCopy(const std::string& userFolder, const WhileHeld& whileHeld = WhileHeld());

	/**
	 * The lock of one folder (the one lockForThisCopy() takes), without
	 * waiting: true when this process holds it or took it now (it is then
	 * held until the process ends); false, with why (the lock file, and the
	 * holder's pid where the system confirms it), when another process holds
	 * it or it cannot be taken, or when this process held the folder at that
	 * path and it was moved or removed since (lost()). The folder is made
	 * when missing, never at the path of a lost one. A forked
	 * child holds its parent's locks (it shares their descriptors): the two
	 * count as one copy, so only one of them may use the state folder. The
	 * store and notifications work only under their folder's lock, so two
	 * copies never number purchases from one ledger.
	 */
	static bool holdLock(const std::string& folder, std::string* why = nullptr);

	/**
	 * Why `path` must not be written by this process: it lies in a folder
	 * whose lock this process took and that was moved or removed since (a
	 * "reset" under the running game), "" otherwise. A lock guards the
	 * folder, not its path: such a folder is lost for the rest of the run
	 * (said once in a line), it is not made or locked again (holdLock() says
	 * why not), and the file writer refuses to write, make or remove
	 * anything at its path, so a copy started later has it to itself.
	 */
	static std::string lost(const std::string& path);

	/**
	 * Lets go of this process's lock of one folder, for a start of the game
	 * that comes after it while it goes on (a test's child): the next
	 * holdLock() takes it again. Nothing when this process does not hold it.
	 */
	static void releaseLock(const std::string& folder);

	/** How long a copy waits before `whileHeld` is asked, for one that is just ending. */
	static constexpr double kGraceSeconds = 3;
};
}

#endif
