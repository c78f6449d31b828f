#include <pf/Folders.h>
#include <io/Files.h>
#include <io/detail/paths.h>
#include <io/IOException.h>
#include <io/detail/HeldFolders.h>
#include <lang/Debug.h>
#include "../StateFiles.h"
#include "FolderPaths.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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
// The lock is a flock on the folder itself, not on a file in it: a file can be deleted under its
// holder, and a copy started after that took a lock of its own on the same folders. ".lock" only
// names the holder's pid for the waiting copy's line.

std::string noteOf(const std::string& folder) { return folder + "/" + detail::kLockFile; }

/**
 * The pid the holder wrote beside its lock, only when the system lists a lock of that process on
 * the folder: a pid left by a copy that ended, or not yet replaced by the new holder, is not named.
 */
std::string holder(int folderFd, const std::string& folder)
{
	char text[32] = {};
	const int note = open(noteOf(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
	const ssize_t n = note >= 0 ? pread(note, text, sizeof(text) - 1, 0) : -1;
	if (note >= 0)
		close(note);
	if (n <= 0)
		return std::string();
	text[n] = 0;
	const long pid = std::strtol(text, nullptr, 10);
	struct stat st;
	if (pid <= 0 || fstat(folderFd, &st) != 0)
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

// The folders this process holds, each with the descriptor that holds its lock. A flock belongs to
// one open file description: a second open() of a held folder would find it taken by this very
// process. A forked child shares its parent's descriptors, and so its locks: the two are one copy.
// The lock guards the folder, not its path: one moved or removed under this process is lost, and
// nothing of this copy's goes to its path again (a new folder there is another copy's to lock).
struct HeldLock
{
	// The paths it was locked or asked for by (its real path among them), as the writers spell them.
	std::vector<std::string> names;
	// The folder's identity: the descriptor is the folder's, or its lock file's where it cannot be locked.
	dev_t dev;
	ino_t ino;
	int fd;
	bool lost;
};

// Neither is destroyed: the services' own ends, at the process's, still ask about their folders.
std::mutex& heldMutex()
{
	static std::mutex* m = new std::mutex;
	return *m;
}

std::vector<HeldLock>& heldLocks()
{
	static std::vector<HeldLock>* held = new std::vector<HeldLock>;
	return *held;
}

bool named(const HeldLock& held, const std::string& name) { return std::find(held.names.begin(), held.names.end(), name) != held.names.end(); }

/** Whether `path` is the folder `folder` or lies in it. */
bool within(const std::string& path, const std::string& folder)
{
	return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

std::string lostWhy(const std::string& name) { return name + " was moved or removed while this copy of the game ran"; }

/**
 * Whether the held folder is still at `name` (called with heldMutex() locked). Once it is not, it is
 * lost for the rest of the run, said in a line the first time.
 */
bool stillThere(HeldLock& held, const std::string& name)
{
	if (held.lost)
		return false;
	struct stat st;
	// One that cannot be looked at (no search permission on the way) cannot be written either.
	if (stat(name.c_str(), &st) == 0 ? st.st_dev == held.dev && st.st_ino == held.ino : errno != ENOENT && errno != ENOTDIR)
		return true;
	held.lost = true;
	lang::Debug::printf("%s: nothing more is saved there and it is not made again in this run (what this copy had not saved yet is "
						"lost; start the game again to go on)\n",
		lostWhy(name).c_str());
	return false;
}

/** The check the writers ask before each step they cannot take back (io::detail::lostFolder). */
std::string lostFolderOf(const std::string& path)
{
	const std::string file = io::detail::normalisedPath(path);
	std::lock_guard<std::mutex> guard(heldMutex());
	for (HeldLock& held : heldLocks())
	{
		for (const std::string& name : held.names)
		{
			if (within(file, name) && !stillThere(held, name))
				return lostWhy(name);
		}
	}
	return std::string();
}

/**
 * The lock this process holds on the folder at `folder` (called with heldMutex() locked), that
 * name added to its names; null when it holds none there. `lost` gets why when the name is that of
 * a held folder moved or removed since: the folder there now is not locked by this process.
 */
HeldLock* holding(const std::string& folder, std::string* lost = nullptr)
{
	const std::string name = io::detail::normalisedPath(folder);
	struct stat now;
	const bool there = stat(folder.c_str(), &now) == 0;
	std::vector<HeldLock>& held = heldLocks();
	for (HeldLock& h : held)
	{
		if (there && !h.lost && h.dev == now.st_dev && h.ino == now.st_ino)
		{
			if (!named(h, name))
				h.names.push_back(name);
			return &h;
		}
	}
	for (HeldLock& h : held)
	{
		if (named(h, name) && !stillThere(h, name))
		{
			if (lost)
				*lost = lostWhy(name);
			break;
		}
	}
	return nullptr;
}

/**
 * Opens the folder and takes its lock without waiting: 0, or why not (EWOULDBLOCK while another
 * copy holds it), with `fd` what holds the lock or is waited on (-1 when nothing could be opened).
 * Where the file system cannot lock a folder (NFS takes an exclusive lock only on a descriptor open
 * for writing) the lock file is locked instead, as earlier versions did.
 */
int openAndLock(const std::string& folder, int& fd)
{
	fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return errno;
	if (flock(fd, LOCK_EX | LOCK_NB) == 0)
		return 0;
	if (errno == EWOULDBLOCK)
		return errno;
	close(fd);
	fd = open(noteOf(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0)
		return errno;
	return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

/** Writes this copy's pid beside the lock; a folder this process may not write keeps none. */
void writePid(const std::string& folder)
{
	const std::string path = noteOf(folder);
	const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
		return;
	const std::string pid = std::to_string(getpid()) + "\n";
	if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
		lang::Debug::printf("Could not write this copy's pid into %s (%s)\n", path.c_str(), std::strerror(errno));
	if (fd >= 0)
		close(fd);
}

void keep(const std::string& folder, const std::string& spelled, int fd)
{
	struct stat st;
	if ((fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) && stat(folder.c_str(), &st) != 0)
		st.st_dev = 0, st.st_ino = 0;
	writePid(folder);
	HeldLock held{{io::detail::normalisedPath(folder)}, st.st_dev, st.st_ino, fd, false};
	if (!named(held, io::detail::normalisedPath(spelled)))
		held.names.push_back(io::detail::normalisedPath(spelled));
	heldLocks().push_back(held);
	// From the first lock on, the writers ask whether a folder is still the one held; the writer's
	// threads do, so a fork waits until none is asking (a child would find the list locked).
	static const bool checked = (io::detail::setLostFolderCheck(&lostFolderOf),
		pthread_atfork([] { heldMutex().lock(); }, [] { heldMutex().unlock(); }, [] { heldMutex().unlock(); }), true);
	(void)checked;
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
 * Takes the lock of one folder (its real path; `spelled` as the game names it), waiting while
 * another copy holds it; false when a signal ended the wait or whileHeld gave up. A folder that
 * cannot be locked is said and left: the game runs as it did without.
 */
bool lockFolder(const std::string& folder, const std::string& spelled, const Folders::WhileHeld& whileHeld)
{
	const std::string note = noteOf(folder);
	{
		std::lock_guard<std::mutex> guard(heldMutex());
		std::string lost;
		if (holding(folder, &lost))
		{
			// Under the name the game's writers use too.
			holding(spelled);
			return true;
		}
		if (!lost.empty())
		{
			cannotLock(folder, lost);
			return true;
		}
	}
	// The descriptor stays open for the rest of the process: closing it would drop the lock.
	int fd = -1;
	const int taken = openAndLock(folder, fd);
	if (taken != 0)
	{
		if (taken != EWOULDBLOCK)
		{
			cannotLock(folder, std::strerror(taken));
			if (fd >= 0)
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
		const std::string pid = holder(fd, folder);
		// A player who reads the file's name is told what ends the wait.
		lang::Debug::printf("Another copy of the game%s holds %s; waiting for it to end (close that copy; do not delete the file)\n",
			pid.empty() ? "" : (" (pid " + pid + ")").c_str(), note.c_str());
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
				if (!whileHeld(note))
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
				lang::Debug::printf("Another copy of the game still holds %s: this copy ends\n", note.c_str());
			else
				cannotLock(folder, std::strerror(error));
			return !stopped && !gaveUp;
		}
	}
	std::lock_guard<std::mutex> guard(heldMutex());
	keep(folder, spelled, fd);
	return true;
}
}

bool Folders::holdLock(const std::string& folder, std::string* why)
{
	const std::string note = noteOf(folder);
	std::string fault;
	// Before the list is locked: the writers' check, which makeFolders asks first, locks it too.
	try
	{
		io::makeFolders(folder);
	}
	catch (const io::IOException& e)
	{
		fault = folder + " cannot be made: " + e.getMessage().format();
	}
	std::lock_guard<std::mutex> guard(heldMutex());
	std::string lost;
	if (holding(folder, &lost))
		return true;
	if (!lost.empty())
		fault = lost;
	int fd = -1;
	const int error = fault.empty() ? openAndLock(folder, fd) : 0;
	if (fault.empty() && fd < 0)
		fault = folder + " cannot be opened (" + std::strerror(error) + ")";
	else if (error != 0)
	{
		if (error == EWOULDBLOCK)
		{
			const std::string pid = holder(fd, folder);
			fault = "another copy of the game" + (pid.empty() ? std::string() : " (pid " + pid + ")") + " holds " + note;
		}
		else
			fault = folder + " cannot be locked (" + std::strerror(error) + ")";
		close(fd);
	}
	if (!fault.empty())
	{
		if (why)
			*why = fault;
		return false;
	}
	keep(folder, folder, fd);
	return true;
}

std::string Folders::lost(const std::string& path) { return lostFolderOf(path); }

void Folders::releaseLock(const std::string& folder)
{
	std::lock_guard<std::mutex> guard(heldMutex());
	const HeldLock* found = holding(folder);
	std::vector<HeldLock>& held = heldLocks();
	for (auto it = held.begin(); it != held.end(); ++it)
	{
		if (&*it == found)
		{
			close(it->fd);
			held.erase(it);
			return;
		}
	}
}

namespace
{
/**
 * Locks the folders, in one order for every copy whatever folders each shares with another, so
 * that no two wait on each other. One that is not there is said only with `sayMissing`.
 */
bool lockAll(const std::vector<std::string>& paths, const Folders::WhileHeld& whileHeld, bool sayMissing)
{
	std::vector<std::pair<std::string, std::string>> folders;
	for (const std::string& path : paths)
	{
		char real[PATH_MAX];
		if (realpath(path.c_str(), real))
			folders.emplace_back(real, path);
		else if (sayMissing || errno != ENOENT)
			cannotLock(path, std::strerror(errno));
	}
	std::sort(folders.begin(), folders.end());
	for (size_t i = 0; i < folders.size(); ++i)
	{
		if (!lockFolder(folders[i].first, folders[i].second, whileHeld))
			return false;
	}
	return true;
}
}

bool Folders::lockForThisCopy(const std::string& userFolder, const WhileHeld& whileHeld)
{
	// What the game kept under its folder's name and has not taken yet comes first, in the order a
	// copy started under that name locks it: its state, settings and the user folder it was given,
	// then its default user folder. Such a copy still running keeps this one waiting before
	// anything it writes is taken, and two starts never wait on each other.
	detail::EarlierFolders earlier;
	try
	{
		earlier = detail::earlierFolders();
	}
	catch (const io::IOException& e)
	{
		cannotLock("the folders the game kept under its folder's name", e.getMessage().format());
	}
	if (!earlier.stateAndSettings.empty())
	{
		std::vector<std::string> first = earlier.stateAndSettings;
		if (!userFolder.empty())
			first.push_back(userFolder);
		if (!lockAll(first, whileHeld, false))
			return false;
	}
	if (userFolder.empty() && !earlier.user.empty() && !lockAll({earlier.user}, whileHeld, false))
		return false;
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
	if (!userFolder.empty())
		paths.push_back(userFolder);
	return lockAll(paths, whileHeld, true);
}
}
