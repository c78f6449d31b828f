#include <pf/Folders.h>
#include <pf/StateFile.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include "../StateFiles.h"
#include "FolderPaths.h"
#include "StoreLedger.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// What the game kept before: under its folder's name (before it declared an identifier), and what
// earlier versions kept for every game under one name. Taken once this copy holds its lock.
namespace pf
{
namespace
{
using detail::kSharedFolder;
using detail::xdgFolder;

bool exists(const std::string& path) { return detail::pathExists(path); }

/** Whether a file's name is a journal's. */
bool isJournal(const std::string& name)
{
	const std::string suffix = detail::kJournalSuffix;
	return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ---- Files of earlier versions ------------------------------------------------------------------

/** Copies one file; false with the file and the cause in `fault` when it could not be read or written. */
bool copyFile(const std::string& from, const std::string& to, std::string& fault)
{
	std::string bytes;
	std::string why;
	if (io::readFile(from, bytes, &why, io::bounds::saveFile) != io::ReadStatus::Read)
	{
		fault = from + ": " + why;
		return false;
	}
	if (!io::replaceFile(to, bytes))
	{
		fault = to + ": it could not be written";
		return false;
	}
	return true;
}

/**
 * What a web page's engine keeps in a folder named after the program: earlier versions' pages wrote
 * it into the very folder their saves shared ("engine"), so it is none of those saves.
 */
bool webEngineData(const std::string& name, const struct stat& st)
{
	static const char* const folders[] = {"storage", "mediakeys", "localstorage", "databases", "indexeddb", "applications",
		"deviceidhashsalts", "itp", "serviceworkers"};
	if (S_ISDIR(st.st_mode))
		return std::any_of(std::begin(folders), std::end(folders), [&](const char* f) { return name == f; });
	return S_ISREG(st.st_mode) && name.compare(0, 19, "hsts-storage.sqlite") == 0;
}

/** Whether the shared folder holds anything but a lock and the web engine's data (one that cannot be listed is taken to). */
bool holdsSaves(const std::string& folder)
{
	DIR* dir = opendir(folder.c_str());
	if (!dir)
		return true;
	bool saves = false;
	while (const dirent* entry = readdir(dir))
	{
		const std::string name = entry->d_name;
		struct stat st;
		if (name == "." || name == ".." || name == detail::kLockFile)
			continue;
		if (lstat((folder + "/" + name).c_str(), &st) != 0 ? errno != ENOENT : !webEngineData(name, st))
		{
			saves = true;
			break;
		}
	}
	closedir(dir);
	return saves;
}

/**
 * Copies a folder's files, links and folders into `to`, which exists; false at the first thing
 * that could not be copied, named in `fault`. With `savesOnly` the web engine's data at its top is
 * left out; with `keepExisting` what `to` holds already is kept.
 */
bool copyTree(const std::string& from, const std::string& to, std::string& fault, bool savesOnly = false, bool keepExisting = false)
{
	DIR* dir = opendir(from.c_str());
	if (!dir)
	{
		fault = from + ": " + std::strerror(errno);
		return false;
	}
	bool whole = true;
	while (whole)
	{
		errno = 0;
		const dirent* entry = readdir(dir);
		if (!entry)
		{
			if (errno != 0)
			{
				fault = from + ": " + std::strerror(errno);
				whole = false;
			}
			break;
		}
		const std::string name = entry->d_name;
		// The lock is the other copies' business, not a save.
		if (name == "." || name == ".." || name == detail::kLockFile)
			continue;
		struct stat st;
		const std::string source = from + "/" + name;
		const std::string target = to + "/" + name;
		if (lstat(source.c_str(), &st) != 0)
		{
			// Gone since the folder was listed: nothing to copy.
			if (errno == ENOENT)
				continue;
			fault = source + ": " + std::strerror(errno);
			whole = false;
		}
		else if (savesOnly && webEngineData(name, st))
			continue;
		else if (S_ISDIR(st.st_mode))
		{
			if (mkdir(target.c_str(), 0700) != 0 && !(keepExisting && errno == EEXIST))
			{
				fault = target + ": " + std::strerror(errno);
				whole = false;
			}
			else
				whole = copyTree(source, target, fault, false, keepExisting);
		}
		// A copy cut short goes on where it ended.
		else if (keepExisting && exists(target))
			continue;
		else if (S_ISLNK(st.st_mode))
		{
			char link[PATH_MAX];
			const ssize_t n = readlink(source.c_str(), link, sizeof link - 1);
			if (n < 0 || symlink(std::string(link, static_cast<size_t>(n)).c_str(), target.c_str()) != 0)
			{
				fault = (n < 0 ? source : target) + ": " + std::strerror(errno);
				whole = false;
			}
		}
		else if (S_ISREG(st.st_mode))
			whole = copyFile(source, target, fault);
	}
	closedir(dir);
	return whole;
}

/** Removes a folder and what it holds. */
void removeTree(const std::string& path)
{
	if (DIR* dir = opendir(path.c_str()))
	{
		while (const dirent* entry = readdir(dir))
		{
			const std::string name = entry->d_name;
			if (name == "." || name == "..")
				continue;
			const std::string child = path + "/" + name;
			struct stat st;
			if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
				removeTree(child);
			else
				unlink(child.c_str());
		}
		closedir(dir);
	}
	rmdir(path.c_str());
}

// ---- Taking the shared state -------------------------------------------------------------------

/**
 * Held while a game takes what earlier versions shared, so two games starting at once do not both
 * take it. A folder that cannot hold the lock cannot have its files moved aside either: false then.
 */
class TakingLock
{
public:
	explicit TakingLock(const std::string& folder) : m_fd(open((folder + "/.taking").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
	{
		m_error = m_fd < 0 ? errno : 0;
		while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0)
		{
			if (errno != EINTR)
			{
				m_error = errno;
				close(m_fd);
				m_fd = -1;
			}
		}
	}
	~TakingLock()
	{
		if (m_fd >= 0)
			close(m_fd);
	}
	TakingLock(const TakingLock&) = delete;
	TakingLock& operator=(const TakingLock&) = delete;
	bool held() const { return m_fd >= 0; }
	std::string error() const { return std::strerror(m_error); }

private:
	int m_fd;
	int m_error;
};


/** The first of "<shared>.taken-by-<id>", "....2", ... that is no file yet. */
std::string freeAsideName(const std::string& shared, const std::string& id)
{
	const std::string base = shared + ".taken-by-" + id;
	std::string name = base;
	for (int n = 2; exists(name) || exists(name + detail::kJournalSuffix); ++n)
		name = base + "." + std::to_string(n);
	return name;
}

/**
 * The game whose copy aside of the shared file holds what the file holds now, and that copy: a
 * taking begun and cut short before the shared file was replaced or moved.
 */
bool unfinishedTaking(const std::string& sharedFolder, const std::string& name, const std::string& bytes, std::string& taker, std::string& aside)
{
	DIR* dir = opendir(sharedFolder.c_str());
	if (!dir)
		return false;
	const std::string prefix = name + ".taken-by-";
	bool found = false;
	while (const dirent* entry = readdir(dir))
	{
		const std::string file = entry->d_name;
		// Journals, and the half-written copies of a writer that was killed ("<name>.tmpXXXXXX"), claim nothing.
		const size_t tmp = file.rfind(".tmp");
		if (file.compare(0, prefix.size(), prefix) != 0 || isJournal(file) ||
			(tmp != std::string::npos && tmp + 10 == file.size()))
			continue;
		std::string copy;
		if (io::readFile(sharedFolder + "/" + file, copy) == io::ReadStatus::Read && copy == bytes)
		{
			taker = file.substr(prefix.size());
			aside = sharedFolder + "/" + file;
			found = true;
			break;
		}
	}
	closedir(dir);
	// "<id>.2" is the second copy taken by <id>.
	const size_t dot = taker.rfind('.');
	if (found && dot != std::string::npos && taker.find_first_not_of("0123456789", dot + 1) == std::string::npos)
		taker.erase(dot);
	return found;
}

/**
 * Takes a state or settings file (with its journal) that earlier versions kept for every game: the
 * first game to start takes it, and it is moved aside as "<name>.taken-by-<game>" so that no other
 * game takes it again. With `products`, the store ledger: entries of products the catalogue does not
 * list stay in the shared file for the game that sells them. The steps: the copy aside (which
 * claims the file), then the game's own file (kept when it has one already), then the shared file
 * replaced or removed; a start cut short repeats them, and meanwhile other games leave the file.
 */
void takeEarlierFile(const std::string& sharedFolder, const std::string& ownFolder, const std::string& name, const std::set<std::string>* products)
{
	const std::string own = ownFolder + "/" + name;
	const std::string shared = sharedFolder + "/" + name;
	if (!exists(shared))
		return;
	TakingLock lock(sharedFolder);
	std::string bytes;
	std::string why;
	const std::string journal = shared + detail::kJournalSuffix;
	std::string journalBytes;
	const io::ReadStatus journalRead = io::readFile(journal, journalBytes, &why, io::bounds::journal);
	const io::ReadStatus read = io::readFile(shared, bytes, &why, io::bounds::stateFile);
	if (read == io::ReadStatus::Missing)
		return;
	if (read != io::ReadStatus::Read || journalRead == io::ReadStatus::Unreadable || !lock.held())
	{
		const bool unreadable = read != io::ReadStatus::Read || journalRead == io::ReadStatus::Unreadable;
		// Starting without it would make a file of the game's own, and the shared one would never be taken.
		if (!exists(own))
			StateFile(own).keepAsItIs("the copy kept by an earlier version, " + shared + (unreadable ? ", cannot be read (" + why : ", cannot be taken (its folder cannot be locked: " + lock.error()) + ")");
		return;
	}
	io::removeStaleTemporaries(sharedFolder);
	const std::string me = Folders::id();
	std::string taker;
	std::string aside;
	const bool resumed = unfinishedTaking(sharedFolder, name, bytes, taker, aside);
	if (resumed && taker != me)
	{
		lang::Debug::printf("%s is left to %s, which began to take it\n", shared.c_str(), taker.c_str());
		return;
	}
	std::string mine = bytes;
	std::string theirs;
	bool anyMine = true;
	bool anyTheirs = false;
	// A ledger with nothing of other games is taken as it is.
	if (products && (!detail::splitLedger(bytes, journalBytes, *products, mine, theirs, anyMine, anyTheirs) || !anyTheirs))
		mine = bytes;
	if (!anyMine)
	{
		// A taking begun by this game for products it no longer sells is let go: the others take theirs.
		if (resumed && io::replaceFile(shared, theirs))
			lang::Debug::printf("%s: left to the games that sell its products\n", shared.c_str());
		return;
	}
	if (!resumed)
	{
		aside = freeAsideName(shared, me);
		// The journal first: the copy of the file is what claims it.
		if ((journalRead == io::ReadStatus::Read && !io::replaceFile(aside + detail::kJournalSuffix, journalBytes)) || !io::replaceFile(aside, bytes))
		{
			if (!exists(own))
				StateFile(own).keepAsItIs("the copy kept by an earlier version, " + shared + ", cannot be moved aside");
			return;
		}
	}
	if (!exists(own))
	{
		try
		{
			io::makeFolders(ownFolder);
		}
		catch (const io::IOException& e)
		{
			lang::Debug::printf("Could not take %s: %s\n", shared.c_str(), e.getMessage().format().c_str());
			return;
		}
		const bool journalTaken = journalRead == io::ReadStatus::Read ? io::replaceFile(own + detail::kJournalSuffix, journalBytes)
																	: (unlink((own + detail::kJournalSuffix).c_str()) == 0 || errno == ENOENT);
		if (!journalTaken || !io::replaceFile(own, mine))
			return;
		lang::Debug::printf("%s: taken from %s, kept by earlier versions for every game\n", own.c_str(), shared.c_str());
	}
	// Other games' purchases stay for them; the journal beside them adds nothing that was taken.
	bool done = anyTheirs ? io::replaceFile(shared, theirs)
						  : ((unlink(journal.c_str()) == 0 || errno == ENOENT) && (unlink(shared.c_str()) == 0 || errno == ENOENT));
	if (done)
		lang::Debug::printf("%s: moved aside as %s%s\n", shared.c_str(), aside.c_str(), anyTheirs ? "; other games' purchases stay" : "");
	else
		lang::Debug::printf("%s could not be moved aside: the next start tries again\n", shared.c_str());
}

/** The mark left in a folder kept under the game's folder's name once it was taken for its identifier. */
std::string takenMark(const std::string& folder) { return folder + "/.moved-to-" + Folders::id(); }

/** Whether the folder holds nothing but a lock. */
bool onlyALock(const std::string& folder)
{
	DIR* dir = opendir(folder.c_str());
	if (!dir)
		return false;
	bool empty = true;
	while (const dirent* entry = readdir(dir))
	{
		const std::string name = entry->d_name;
		if (name != "." && name != ".." && name != detail::kLockFile)
			empty = false;
	}
	closedir(dir);
	return empty;
}

bool isFolder(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/**
 * What the game kept under its folder's name (`from`) before it declared an identifier, copied to
 * the identifier's folder `to` when that holds nothing of its own yet. A mark left in `from` says
 * it was taken, so it is taken once; a mark in `to` says a taking is under way, so a start cut short
 * finishes it. False, with the file that held it back in `fault`, when the copy is not whole yet.
 */
bool takeFolderNamed(const std::string& from, const std::string& to, std::string& fault)
{
	const std::string id = Folders::id();
	const std::string taken = takenMark(from);
	const std::string underWay = to + "/.taking-from-" + from.substr(from.rfind('/') + 1);
	if (exists(taken))
	{
		unlink(underWay.c_str());
		return true;
	}
	if (!isFolder(from) || (exists(to) && !exists(underWay) && !onlyALock(to)))
		return true;
	std::string folder = to;
	if (!exists(to))
	{
		// Made whole beside it and then renamed into place: a start cut short leaves no half folder.
		folder = to.substr(0, to.rfind('/')) + "/." + id + ".copyXXXXXX";
		if (!mkdtemp(&folder[0]))
		{
			fault = to + ": " + std::strerror(errno);
			return false;
		}
	}
	const std::string mark = folder + underWay.substr(to.size());
	bool whole = io::replaceFile(mark, from + "\n") && copyTree(from, folder, fault, false, true);
	if (whole && folder != to && rename(folder.c_str(), to.c_str()) != 0)
	{
		fault = to + ": " + std::strerror(errno);
		whole = false;
	}
	if (!whole)
	{
		if (folder != to)
			removeTree(folder);
		if (fault.empty())
			fault = mark + ": it could not be written";
		return false;
	}
	if (!io::replaceFile(taken, id + "\n"))
		return false;
	unlink(underWay.c_str());
	lang::Debug::printf("%s: taken from %s, where the game kept it under its folder's name\n", to.c_str(), from.c_str());
	return true;
}

/** The state or settings kept under the folder's name, taken for the identifier; what could not be copied keeps the game's own file unwritten. */
void takeFolderNamedFiles(const char* variable, const char* fallback)
{
	const std::string from = xdgFolder(variable, fallback, Folders::folderId());
	const std::string to = xdgFolder(variable, fallback, Folders::id());
	std::string fault;
	if (from == to || takeFolderNamed(from, to, fault))
		return;
	lang::Debug::printf("%s could not be taken for %s (%s): the next start tries again\n", from.c_str(), to.c_str(), fault.c_str());
	if (DIR* dir = opendir(from.c_str()))
	{
		while (const dirent* entry = readdir(dir))
		{
			const std::string name = entry->d_name;
			if (name[0] != '.' && !exists(to + "/" + name))
				StateFile(to + "/" + name).keepAsItIs("the game's copy under its folder's name, " + from + "/" + name + ", is not taken yet");
		}
		closedir(dir);
	}
}
}

std::string Folders::user()
{
	const std::string path = userPath();
	const std::string named = xdgFolder("XDG_DATA_HOME", ".local/share", folderId());
	std::string fault;
	// The saves the game kept under its folder's name come before the shared ones.
	if (named != path && !takeFolderNamed(named, path, fault))
	{
		lang::Debug::printf("The saves in %s could not be copied to %s (%s): this start uses them where they are, and the next start tries the copy again\n",
			named.c_str(), path.c_str(), fault.c_str());
		return named;
	}
	const std::string shared = xdgFolder("XDG_DATA_HOME", ".local/share", kSharedFolder);
	struct stat st;
	if (!exists(path) && stat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && holdsSaves(shared))
	{
		// Made whole beside it and then renamed into place: a start cut short leaves no half folder.
		const std::string base = path.substr(0, path.rfind('/'));
		std::string temp = base + "/." + id() + ".copyXXXXXX";
		if (!mkdtemp(&temp[0]))
			fault = base + ": " + std::strerror(errno);
		else
		{
			if (copyTree(shared, temp, fault, true) && rename(temp.c_str(), path.c_str()) == 0)
				lang::Debug::printf("%s: a copy of %s, kept by earlier versions for every game\n", path.c_str(), shared.c_str());
			else
			{
				if (fault.empty())
					fault = path + ": " + std::strerror(errno);
				removeTree(temp);
			}
		}
		// A folder of its own made without every save would never take them: until a copy is whole
		// the game keeps its saves where earlier versions did, where one it cannot read is left as it is.
		if (!exists(path))
		{
			lang::Debug::printf("The saves of earlier versions in %s could not be copied to %s (%s): this start uses them where they are, and "
								"the next start tries the copy again\n",
				shared.c_str(), path.c_str(), fault.c_str());
			return shared;
		}
	}
	return io::detail::defaultAppdataPath(id());
}

detail::EarlierFolders detail::earlierFolders()
{
	EarlierFolders earlier;
	if (Folders::id() == Folders::folderId())
		return earlier;
	auto untaken = [](const char* variable, const char* fallback) {
		const std::string folder = xdgFolder(variable, fallback, Folders::folderId());
		return isFolder(folder) && !exists(takenMark(folder)) ? folder : std::string();
	};
	for (const std::string& folder : {untaken("XDG_STATE_HOME", ".local/state"), untaken("XDG_CONFIG_HOME", ".config")})
	{
		if (!folder.empty())
			earlier.stateAndSettings.push_back(folder);
	}
	earlier.user = untaken("XDG_DATA_HOME", ".local/share");
	return earlier;
}

void Folders::takeEarlierState()
{
	try
	{
		takeFolderNamedFiles("XDG_STATE_HOME", ".local/state");
		takeFolderNamedFiles("XDG_CONFIG_HOME", ".config");
		const std::string sharedState = xdgFolder("XDG_STATE_HOME", ".local/state", kSharedFolder);
		const std::string sharedConfig = xdgFolder("XDG_CONFIG_HOME", ".config", kSharedFolder);
		const std::set<std::string> products = detail::catalogueProducts();
		takeEarlierFile(sharedState, statePath(), detail::kLedgerFile, &products);
		takeEarlierFile(sharedState, statePath(), detail::kNotificationsFile, nullptr);
		takeEarlierFile(sharedConfig, configPath(), detail::kDefaultsFile, nullptr);
	}
	catch (const io::IOException& e)
	{
		lang::Debug::printf("%s\n", e.getMessage().format().c_str());
	}
}
}
