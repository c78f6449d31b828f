#include <pf/Folders.h>
#include <pf/StateFile.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace pf
{
namespace
{
// The name under which earlier versions kept every game's files.
const char* const kShared = "engine";

std::string xdgFolder(const char* variable, const char* fallback, const std::string& name)
{
	return io::detail::xdgBaseFolder(variable, fallback) + "/" + name;
}

bool exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// ---- The lock -------------------------------------------------------------------------------

/**
 * The pid the holder wrote into its lock file, only when the system lists a lock of that process on
 * that file: a pid left by a copy that ended, or not yet replaced by the new holder, is not named.
 */
std::string holder(int fd)
{
	char text[32] = {};
	const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
	if (n <= 0)
		return std::string();
	text[n] = 0;
	const long pid = std::strtol(text, nullptr, 10);
	struct stat st;
	if (pid <= 0 || fstat(fd, &st) != 0)
		return std::string();
	std::ifstream locks("/proc/locks");
	char file[64];
	std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev), static_cast<unsigned long>(st.st_ino));
	for (std::string line; std::getline(locks, line);)
	{
		// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters are listed with "->".
		char kind[16], mode[16], access[16], id[64];
		long lockPid = 0;
		if (line.find("->") == std::string::npos && std::sscanf(line.c_str(), "%*d: %15s %15s %15s %ld %63s", kind, mode, access, &lockPid, id) == 5 &&
			std::strcmp(kind, "FLOCK") == 0 && lockPid == pid && file == std::string(id))
			return std::to_string(pid);
	}
	return std::string();
}

// The lock files this process holds, each with the descriptor that holds it. A flock belongs to
// one open file description: a second open() of a held lock would find it taken by this very
// process. A forked child shares its parent's descriptors, and so its locks: the two are one copy.
struct HeldLock
{
	std::string path;
	int fd;
};

std::mutex& heldMutex()
{
	static std::mutex m;
	return m;
}

std::vector<HeldLock>& heldLocks()
{
	static std::vector<HeldLock> held;
	return held;
}

/**
 * Whether this process holds the lock file at `path` (called with heldMutex() locked). A held
 * file removed since is no lock any more: its descriptor goes, so that the file there now is taken.
 */
bool holding(const std::string& path)
{
	struct stat now;
	const bool there = stat(path.c_str(), &now) == 0;
	std::vector<HeldLock>& held = heldLocks();
	for (auto it = held.begin(); it != held.end();)
	{
		struct stat st;
		if (fstat(it->fd, &st) != 0 || st.st_nlink == 0)
		{
			close(it->fd);
			it = held.erase(it);
			continue;
		}
		if (there && st.st_dev == now.st_dev && st.st_ino == now.st_ino)
			return true;
		++it;
	}
	return false;
}

/**
 * Opens a folder's lock file, made when missing. One this process may not write (a read-only
 * disk, another user's file) is opened for reading: flock takes it all the same, and copies still
 * keep out of each other's way; `readOnly` says so, and no pid is written.
 */
int openLock(const std::string& path, bool& readOnly)
{
	readOnly = false;
	const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd >= 0 || (errno != EROFS && errno != EACCES && errno != EPERM))
		return fd;
	const int error = errno;
	const int reading = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	readOnly = reading >= 0;
	errno = error;
	return reading;
}

void writePid(int fd, const std::string& path)
{
	const std::string pid = std::to_string(getpid()) + "\n";
	if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
		lang::Debug::printf("Could not write this copy's pid into %s (%s)\n", path.c_str(), std::strerror(errno));
}

void cannotLock(const std::string& path, const std::string& why)
{
	lang::Debug::printf("Cannot lock %s (%s): another copy of the game could use it at the same time\n", path.c_str(), why.c_str());
}

double now()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/**
 * Takes the lock of one folder, waiting while another copy holds it; false when a signal ended
 * the wait or whileHeld gave up. A folder that cannot be locked is said and left: the game runs as
 * it did without.
 */
bool lockFolder(const std::string& folder, const Folders::WhileHeld& whileHeld)
{
	const std::string path = folder + "/.lock";
	{
		std::lock_guard<std::mutex> guard(heldMutex());
		if (holding(path))
			return true;
	}
	// The descriptor stays open for the rest of the process: closing it would drop the lock.
	bool readOnly = false;
	const int fd = openLock(path, readOnly);
	if (fd < 0)
	{
		cannotLock(path, std::strerror(errno));
		return true;
	}
	if (flock(fd, LOCK_EX | LOCK_NB) != 0)
	{
		if (errno != EWOULDBLOCK)
		{
			cannotLock(path, std::strerror(errno));
			close(fd);
			return true;
		}
		// SIGINT and SIGTERM are held while this copy waits and taken here, ending the wait;
		// with a blocking lock, one that came just before it would be lost.
		sigset_t stops, previous;
		sigemptyset(&stops);
		sigaddset(&stops, SIGINT);
		sigaddset(&stops, SIGTERM);
		pthread_sigmask(SIG_BLOCK, &stops, &previous);
		const std::string pid = holder(fd);
		lang::Debug::printf("Another copy of the game%s holds %s; waiting for it to end\n", pid.empty() ? "" : (" (pid " + pid + ")").c_str(), path.c_str());
		std::fflush(stdout);
		const timespec interval = {0, 100 * 1000 * 1000};
		const double asked = now() + Folders::kGraceSeconds;
		bool asking = static_cast<bool>(whileHeld);
		int error = 0;
		bool stopped = false;
		bool gaveUp = false;
		while (!stopped && flock(fd, LOCK_EX | LOCK_NB) != 0)
		{
			if (errno != EWOULDBLOCK && errno != EINTR)
			{
				error = errno;
				break;
			}
			if (asking && now() >= asked)
			{
				asking = false;
				if (!whileHeld(path))
				{
					gaveUp = true;
					break;
				}
			}
			stopped = sigtimedwait(&stops, nullptr, &interval) > 0;
		}
		pthread_sigmask(SIG_SETMASK, &previous, nullptr);
		if (stopped || error || gaveUp)
		{
			close(fd);
			if (stopped)
				lang::Debug::printf("Stopped while waiting for the other copy of the game\n");
			else if (gaveUp)
				lang::Debug::printf("Another copy of the game still holds %s: this copy ends\n", path.c_str());
			else
				cannotLock(path, std::strerror(error));
			return !stopped && !gaveUp;
		}
	}
	if (!readOnly)
		writePid(fd, path);
	std::lock_guard<std::mutex> guard(heldMutex());
	heldLocks().push_back({path, fd});
	return true;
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
		if (name == "." || name == ".." || name == ".lock")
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
 * left out.
 */
bool copyTree(const std::string& from, const std::string& to, std::string& fault, bool savesOnly = false)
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
		if (name == "." || name == ".." || name == ".lock")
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
			if (mkdir(target.c_str(), 0700) != 0)
			{
				fault = target + ": " + std::strerror(errno);
				whole = false;
			}
			else
				whole = copyTree(source, target, fault);
		}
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

/**
 * A state or settings file of the game's own, copied with its journal from where earlier versions
 * kept it, when the game has none yet. The journal goes first: a start cut short before the file
 * is copied finds no file of the game's own and copies both again.
 */
void takeEarlierFile(const std::string& sharedFolder, const std::string& ownFolder, const std::string& name)
{
	const std::string own = ownFolder + "/" + name;
	const std::string shared = sharedFolder + "/" + name;
	if (exists(own) || !exists(shared))
		return;
	std::string bytes;
	std::string why;
	const std::string journal = shared + ".journal";
	std::string journalBytes;
	io::ReadStatus journalRead = io::readFile(journal, journalBytes, &why, io::bounds::journal);
	if (io::readFile(shared, bytes, &why, io::bounds::stateFile) != io::ReadStatus::Read || journalRead == io::ReadStatus::Unreadable)
	{
		// Starting without it would make a file of the game's own, and the shared one would never be taken.
		StateFile(own).keepAsItIs("the copy kept by an earlier version, " + shared + ", cannot be read (" + why + ")");
		return;
	}
	try
	{
		io::makeFolders(ownFolder);
	}
	catch (const io::IOException& e)
	{
		lang::Debug::printf("Could not take %s: %s\n", shared.c_str(), e.getMessage().format().c_str());
		return;
	}
	const bool journalTaken = journalRead == io::ReadStatus::Read ? io::replaceFile(own + ".journal", journalBytes)
																	: (unlink((own + ".journal").c_str()) == 0 || errno == ENOENT);
	if (journalTaken && io::replaceFile(own, bytes))
		lang::Debug::printf("%s: a copy of %s, kept by earlier versions for every game\n", own.c_str(), shared.c_str());
}
}

std::string Folders::game() { return io::detail::gameName(); }

std::string Folders::configPath() { return xdgFolder("XDG_CONFIG_HOME", ".config", game()); }
std::string Folders::statePath() { return xdgFolder("XDG_STATE_HOME", ".local/state", game()); }
std::string Folders::userPath() { return xdgFolder("XDG_DATA_HOME", ".local/share", game()); }

std::string Folders::config()
{
	const std::string path = configPath();
	io::detail::makeXdgFolder(path, "settings", "XDG_CONFIG_HOME");
	return path;
}

std::string Folders::state()
{
	const std::string path = statePath();
	io::detail::makeXdgFolder(path, "state", "XDG_STATE_HOME");
	return path;
}

std::string Folders::user()
{
	const std::string path = userPath();
	const std::string shared = xdgFolder("XDG_DATA_HOME", ".local/share", kShared);
	struct stat st;
	if (game() != kShared && !exists(path) && stat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && holdsSaves(shared))
	{
		// Made whole beside it and then renamed into place: a start cut short leaves no half folder.
		const std::string base = path.substr(0, path.rfind('/'));
		std::string temp = base + "/." + game() + ".copyXXXXXX";
		std::string fault;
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
	return io::detail::defaultAppdataPath(game());
}

void Folders::takeEarlierState()
{
	if (game() == kShared)
		return;
	try
	{
		const std::string sharedState = xdgFolder("XDG_STATE_HOME", ".local/state", kShared);
		const std::string sharedConfig = xdgFolder("XDG_CONFIG_HOME", ".config", kShared);
		for (const char* name : {"store-ledger.json", "notifications.json"})
			takeEarlierFile(sharedState, statePath(), name);
		takeEarlierFile(sharedConfig, configPath(), "defaults.json");
	}
	catch (const io::IOException& e)
	{
		lang::Debug::printf("%s\n", e.getMessage().format().c_str());
	}
}

bool Folders::holdLock(const std::string& folder, std::string* why)
{
	const std::string path = folder + "/.lock";
	std::lock_guard<std::mutex> guard(heldMutex());
	if (holding(path))
		return true;
	std::string fault;
	try
	{
		io::makeFolders(folder);
	}
	catch (const io::IOException& e)
	{
		fault = path + " cannot be made: " + e.getMessage().format();
	}
	bool readOnly = false;
	const int fd = fault.empty() ? openLock(path, readOnly) : -1;
	if (fault.empty() && fd < 0)
		fault = path + " cannot be opened (" + std::strerror(errno) + ")";
	if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0)
	{
		const int error = errno;
		if (error == EWOULDBLOCK)
		{
			const std::string pid = holder(fd);
			fault = "another copy of the game" + (pid.empty() ? std::string() : " (pid " + pid + ")") + " holds " + path;
		}
		else
			fault = path + " cannot be locked (" + std::strerror(error) + ")";
		close(fd);
	}
	if (!fault.empty())
	{
		if (why)
			*why = fault;
		return false;
	}
	if (!readOnly)
		writePid(fd, path);
	heldLocks().push_back({path, fd});
	return true;
}

bool Folders::lockForThisCopy(const std::string& userFolder, const WhileHeld& whileHeld)
{
	std::vector<std::string> paths;
	for (std::string (*made)() : {&Folders::state, &Folders::config})
	{
		try
		{
			paths.push_back(made());
		}
		catch (const io::IOException& e)
		{
			cannotLock("a folder of the game", e.getMessage().format());
		}
	}
	paths.push_back(userFolder);
	std::vector<std::string> folders;
	for (const std::string& path : paths)
	{
		char real[PATH_MAX];
		if (realpath(path.c_str(), real))
			folders.push_back(real);
		else
			cannotLock(path + "/.lock", std::strerror(errno));
	}
	// One order for every copy, whatever folders each shares with another: no two wait on each other.
	std::sort(folders.begin(), folders.end());
	folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
	for (const std::string& folder : folders)
	{
		if (!lockFolder(folder, whileHeld))
			return false;
	}
	return true;
}
}
