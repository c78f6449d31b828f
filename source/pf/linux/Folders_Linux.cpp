#include <pf/Folders.h>
#include <pf/StateFile.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include <lang/throwError.h>
#include "../TransactionId.h"
#include <cjson/cJSON.h>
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
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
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

std::unique_ptr<cJSON, void (*)(cJSON*)> parseJSON(const std::string& text)
{
	return std::unique_ptr<cJSON, void (*)(cJSON*)>(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
}

std::string printJSON(const cJSON* json)
{
	std::unique_ptr<char, void (*)(void*)> printed(cJSON_Print(json), cJSON_free);
	return printed ? std::string(printed.get()) + "\n" : std::string();
}

/** The product ids of the game's store catalogue (store-catalogue.json at its bundle's root); none without one. */
std::set<std::string> catalogueProducts()
{
	std::set<std::string> ids;
	std::string text;
	if (io::readFile(io::detail::bundlePath() + "/store-catalogue.json", text, nullptr, io::bounds::catalogue) != io::ReadStatus::Read)
		return ids;
	const auto root = parseJSON(text);
	const cJSON* item = nullptr;
	cJSON_ArrayForEach(item, (cJSON_IsObject(root.get()) ? cJSON_GetObjectItemCaseSensitive(root.get(), "products") : nullptr))
	{
		const cJSON* id = cJSON_GetObjectItemCaseSensitive(item, "id");
		if (cJSON_IsString(id))
			ids.insert(id->valuestring);
	}
	return ids;
}

/** The number of a ledger id "T<n>", as the store reads it; 0 for none. */
long long transactionNumber(const cJSON* id)
{
	return detail::transactionNumber(cJSON_IsString(id) ? id->valuestring : "");
}

/** The product of a ledger entry that another game sells (one this catalogue does not list); "" for this game's or a damaged entry. */
std::string foreignProduct(const cJSON* entry, const std::set<std::string>& products)
{
	const cJSON* product = cJSON_IsObject(entry) ? cJSON_GetObjectItemCaseSensitive(entry, "product") : nullptr;
	const std::string id = cJSON_IsString(product) ? product->valuestring : "";
	return id.empty() || products.count(id) ? std::string() : id;
}

/**
 * A shared ledger split by the catalogue: `mine` holds the entries of this game's products and the
 * damaged ones, `theirs` those of other games. Purchases the journal holds whole go into the file
 * of their side, and the next id is set above every id of the file and the journal: beside either
 * file the unchanged journal then adds nothing of the other side, and still moves each of its own
 * entries on. False when the ledger is no object: it is taken whole.
 */
bool splitLedger(const std::string& bytes, const std::string& journal, const std::set<std::string>& products, std::string& mine, std::string& theirs,
	bool& anyMine, bool& anyTheirs)
{
	const auto root = parseJSON(bytes);
	if (!cJSON_IsObject(root.get()))
		return false;
	const cJSON* list = cJSON_GetObjectItemCaseSensitive(root.get(), "transactions");
	if (list && !cJSON_IsArray(list))
		return false;
	std::unique_ptr<cJSON, void (*)(cJSON*)> own(cJSON_CreateArray(), cJSON_Delete);
	std::unique_ptr<cJSON, void (*)(cJSON*)> other(cJSON_CreateArray(), cJSON_Delete);
	std::set<long long> known;
	long long next = 1;
	const cJSON* stored = cJSON_GetObjectItemCaseSensitive(root.get(), "nextTransaction");
	if (cJSON_IsNumber(stored) && stored->valuedouble >= 1 && stored->valuedouble <= static_cast<double>(1LL << 53))
		next = static_cast<long long>(stored->valuedouble);
	const cJSON* item = nullptr;
	cJSON_ArrayForEach(item, list)
	{
		const long long number = transactionNumber(cJSON_GetObjectItemCaseSensitive(item, "id"));
		next = std::max(next, number + 1);
		known.insert(number);
		cJSON_AddItemToArray(foreignProduct(item, products).empty() ? own.get() : other.get(), cJSON_Duplicate(item, true));
	}
	// The store reads a journal line holding a product as a purchase only above the file's ids.
	const long long fileNext = next;
	for (size_t begin = 0, end; begin < journal.size(); begin = end + 1)
	{
		end = journal.find('\n', begin);
		if (end == std::string::npos)
			end = journal.size();
		const auto line = parseJSON(journal.substr(begin, end - begin));
		const long long number = cJSON_IsObject(line.get()) ? transactionNumber(cJSON_GetObjectItemCaseSensitive(line.get(), "id")) : 0;
		next = std::max(next, number + 1);
		if (number >= fileNext && cJSON_GetObjectItemCaseSensitive(line.get(), "product") && known.insert(number).second)
			cJSON_AddItemToArray(foreignProduct(line.get(), products).empty() ? own.get() : other.get(), cJSON_Duplicate(line.get(), true));
	}
	anyMine = cJSON_GetArraySize(own.get()) > 0;
	anyTheirs = cJSON_GetArraySize(other.get()) > 0;
	for (auto* side : {&own, &other})
	{
		std::unique_ptr<cJSON, void (*)(cJSON*)> copy(cJSON_Duplicate(root.get(), true), cJSON_Delete);
		cJSON_DeleteItemFromObjectCaseSensitive(copy.get(), "nextTransaction");
		cJSON_DeleteItemFromObjectCaseSensitive(copy.get(), "transactions");
		cJSON_AddItemToObject(copy.get(), "nextTransaction", StateFile::integer(next));
		cJSON_AddItemToObject(copy.get(), "transactions", side->release());
		(side == &own ? mine : theirs) = printJSON(copy.get());
	}
	return true;
}

/** The first of "<shared>.taken-by-<id>", "....2", ... that is no file yet. */
std::string freeAsideName(const std::string& shared, const std::string& id)
{
	const std::string base = shared + ".taken-by-" + id;
	std::string name = base;
	for (int n = 2; exists(name) || exists(name + ".journal"); ++n)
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
		if (file.compare(0, prefix.size(), prefix) != 0 || file.size() < 8 || file.compare(file.size() - 8, 8, ".journal") == 0 ||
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
	const std::string journal = shared + ".journal";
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
	if (products && (!splitLedger(bytes, journalBytes, *products, mine, theirs, anyMine, anyTheirs) || !anyTheirs))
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
		if ((journalRead == io::ReadStatus::Read && !io::replaceFile(aside + ".journal", journalBytes)) || !io::replaceFile(aside, bytes))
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
		const bool journalTaken = journalRead == io::ReadStatus::Read ? io::replaceFile(own + ".journal", journalBytes)
																	: (unlink((own + ".journal").c_str()) == 0 || errno == ENOENT);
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
		if (name != "." && name != ".." && name != ".lock")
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
	const std::string taken = from + "/.moved-to-" + id;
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

/** A folder's name for the game's files: never the one earlier versions shared. */
std::string ownName(const std::string& name) { return name == kShared ? std::string(kShared) + "-game" : name; }

/** Whether an identifier can name the game's folders: letters, digits, '.', '-', '_', not starting with '.', 1 to 100 characters. */
bool usableId(const std::string& id)
{
	if (id.empty() || id.size() > 100 || id[0] == '.')
		return false;
	return std::all_of(id.begin(), id.end(), [](char c) {
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
	});
}

/** Characters of a name a player reads: valid UTF-8 without control characters; -1 when it is not. */
int displayedLength(const std::string& text)
{
	int count = 0;
	for (size_t i = 0; i < text.size(); ++count)
	{
		const unsigned char c = static_cast<unsigned char>(text[i]);
		size_t more = 0;
		unsigned code = c;
		if (c < 0x80)
			more = 0;
		else if ((c & 0xe0) == 0xc0)
			more = 1, code = c & 0x1f;
		else if ((c & 0xf0) == 0xe0)
			more = 2, code = c & 0x0f;
		else if ((c & 0xf8) == 0xf0)
			more = 3, code = c & 0x07;
		else
			return -1;
		if (i + more >= text.size())
			return -1;
		for (size_t k = 1; k <= more; ++k)
		{
			const unsigned char next = static_cast<unsigned char>(text[i + k]);
			if ((next & 0xc0) != 0x80)
				return -1;
			code = (code << 6) | (next & 0x3f);
		}
		// Overlong forms, surrogates and what lies beyond Unicode are no characters.
		static const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
		if (code < smallest[more] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
			return -1;
		if (code < 0x20 || (code >= 0x7f && code < 0xa0))
			return -1;
		i += more + 1;
	}
	return count;
}
}

std::string Folders::game() { return io::detail::gameName(); }

namespace
{
// A small bundle file's one line; its end may be the file's.
std::string lineOf(std::string text)
{
	if (!text.empty() && text.back() == '\n')
		text.pop_back();
	if (!text.empty() && text.back() == '\r')
		text.pop_back();
	return text;
}

// A value read from the bundle once, and again when the bundle changes (as between tests).
class BundleValue
{
public:
	template <typename Read>
	std::string get(Read read)
	{
		std::lock_guard<std::mutex> hold(m_lock);
		const std::string bundle = io::detail::bundlePath();
		if (m_value.empty() || m_bundle != bundle)
		{
			m_value = read(bundle);
			m_bundle = bundle;
		}
		return m_value;
	}

private:
	std::mutex m_lock;
	std::string m_bundle;
	std::string m_value;
};
}

std::string Folders::name()
{
	static BundleValue cached;
	return cached.get([](const std::string& bundle) {
		const std::string file = bundle + "/data_iphone/game-name";
		std::string text;
		std::string why;
		std::string name = game();
		const io::ReadStatus read = io::readFile(file, text, &why, io::FileBound{4096, "game name"});
		if (read == io::ReadStatus::Unreadable)
			lang::Debug::printf("%s: the game's name cannot be read (%s); the window is titled %s\n", file.c_str(), why.c_str(), name.c_str());
		else if (read == io::ReadStatus::Read)
		{
			const std::string line = lineOf(text);
			const int length = displayedLength(line);
			if (length >= 1 && length <= 100)
				name = line;
			else
				lang::Debug::printf("%s: \"%s\" is no game name (one line of 1 to 100 UTF-8 characters, no control characters); the window is titled %s\n",
					file.c_str(), line.size() > 120 ? (line.substr(0, 120) + "...").c_str() : line.c_str(), name.c_str());
		}
		return name;
	});
}

std::string Folders::folderId() { return ownName(game()); }

std::string Folders::id()
{
	static BundleValue cached;
	return cached.get([](const std::string& bundle) {
		const std::string file = bundle + "/data_iphone/game-id";
		std::string text;
		std::string why;
		const io::ReadStatus read = io::readFile(file, text, &why);
		if (read == io::ReadStatus::Unreadable)
			lang::throwError(io::IOException(lang::Format("{0}: the game's identifier cannot be read ({1})", file, why)));
		if (read != io::ReadStatus::Read)
			return folderId();
		const std::string line = lineOf(text);
		if (!usableId(line))
			lang::throwError(io::IOException(lang::Format("{0}: \"{1}\" is no game identifier (one line of 1 to 100 letters, digits, '.', '-' or "
														  "'_', not starting with '.')",
				file, line.size() > 120 ? line.substr(0, 120) + "..." : line)));
		return ownName(line);
	});
}

std::string Folders::configPath() { return xdgFolder("XDG_CONFIG_HOME", ".config", id()); }
std::string Folders::statePath() { return xdgFolder("XDG_STATE_HOME", ".local/state", id()); }
std::string Folders::userPath() { return xdgFolder("XDG_DATA_HOME", ".local/share", id()); }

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
	const std::string named = xdgFolder("XDG_DATA_HOME", ".local/share", folderId());
	std::string fault;
	// The saves the game kept under its folder's name come before the shared ones.
	if (named != path && !takeFolderNamed(named, path, fault))
	{
		lang::Debug::printf("The saves in %s could not be copied to %s (%s): this start uses them where they are, and the next start tries the copy again\n",
			named.c_str(), path.c_str(), fault.c_str());
		return named;
	}
	const std::string shared = xdgFolder("XDG_DATA_HOME", ".local/share", kShared);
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

void Folders::takeEarlierState()
{
	try
	{
		takeFolderNamedFiles("XDG_STATE_HOME", ".local/state");
		takeFolderNamedFiles("XDG_CONFIG_HOME", ".config");
		const std::string sharedState = xdgFolder("XDG_STATE_HOME", ".local/state", kShared);
		const std::string sharedConfig = xdgFolder("XDG_CONFIG_HOME", ".config", kShared);
		const std::set<std::string> products = catalogueProducts();
		takeEarlierFile(sharedState, statePath(), "store-ledger.json", &products);
		takeEarlierFile(sharedState, statePath(), "notifications.json", nullptr);
		takeEarlierFile(sharedConfig, configPath(), "defaults.json", nullptr);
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
