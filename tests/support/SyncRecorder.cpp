#include <support/SyncRecorder.h>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <dlfcn.h>
#include <algorithm>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
std::atomic<bool> s_failFileSyncs(false);
// Any thread of the program may sync; the tests read the list once their writers are done.
std::mutex s_lock;

// The held syncs: while held, a file's sync waits in fsync until released.
std::mutex s_holdLock;
std::condition_variable s_holdChanged;
bool s_holding = false;
int s_waiting = 0;
// The full disk: its folder, the room left (fallen below 0 once something did not fit), read-only.
std::atomic<bool> s_fullDisk(false);
std::string s_diskFolder;
std::atomic<long> s_diskRoom(0);
bool s_diskReadOnly = false;

// fstat as the system answers it, without the full disk's blocks.
int systemFstat(int fd, struct stat* st)
{
	static const auto real = reinterpret_cast<int (*)(int, struct stat*)>(dlsym(RTLD_NEXT, "fstat"));
	return real(fd, st);
}

std::string pathOf(int fd)
{
	char link[64];
	std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	char path[4096];
	const ssize_t n = readlink(link, path, sizeof path - 1);
	return n > 0 ? std::string(path, size_t(n)) : std::string();
}

bool onFullDisk(const std::string& path)
{
	return s_fullDisk && path.compare(0, s_diskFolder.size(), s_diskFolder) == 0 &&
		(path.size() == s_diskFolder.size() || path[s_diskFolder.size()] == '/');
}

bool regularOnFullDisk(int fd)
{
	struct stat st;
	return s_fullDisk && systemFstat(fd, &st) == 0 && S_ISREG(st.st_mode) && onFullDisk(pathOf(fd));
}

// How far each file on the full disk has room already (its size, or what fallocate kept beyond).
std::map<std::string, long>& allocated()
{
	static std::map<std::string, long> ends;
	return ends;
}

// Grows the file at fd to `end` bytes of room; false (errno set) when that does not fit.
bool grow(int fd, long end)
{
	if (s_diskReadOnly)
	{
		errno = EROFS;
		return false;
	}
	struct stat st;
	const std::string path = pathOf(fd);
	std::lock_guard<std::mutex> lock(s_lock);
	long& had = allocated().emplace(path, 0).first->second;
	if (systemFstat(fd, &st) == 0)
		had = std::max(had, static_cast<long>(st.st_size));
	if (end <= had)
		return true;
	if (s_diskRoom < end - had)
	{
		errno = ENOSPC;
		return false;
	}
	s_diskRoom -= end - had;
	had = end;
	return true;
}
}

namespace support
{
std::vector<std::string>& synced()
{
	// Never destroyed: the file writer's threads may still sync while the program ends.
	static std::vector<std::string>* paths = new std::vector<std::string>;
	return *paths;
}

FailingFileSyncs::FailingFileSyncs() { s_failFileSyncs = true; }
FailingFileSyncs::~FailingFileSyncs() { s_failFileSyncs = false; }

HeldFileSyncs::HeldFileSyncs()
{
	std::lock_guard<std::mutex> guard(s_holdLock);
	s_holding = true;
}

HeldFileSyncs::~HeldFileSyncs() { release(); }

int HeldFileSyncs::waiting()
{
	std::lock_guard<std::mutex> guard(s_holdLock);
	return s_waiting;
}

bool HeldFileSyncs::waitForSyncs(int count)
{
	std::unique_lock<std::mutex> guard(s_holdLock);
	// A hang guard only: the writer reaches its sync in milliseconds.
	return s_holdChanged.wait_for(guard, std::chrono::seconds(60), [&] { return s_waiting >= count; });
}

void HeldFileSyncs::release()
{
	std::lock_guard<std::mutex> guard(s_holdLock);
	s_holding = false;
	s_holdChanged.notify_all();
}
FullDisk::FullDisk(const std::string& folder, long room, bool readOnly)
{
	char* real = realpath(folder.c_str(), nullptr);
	s_diskFolder = real ? real : folder;
	std::free(real);
	s_diskRoom = room;
	s_diskReadOnly = readOnly;
	allocated().clear();
	s_fullDisk = true;
}

FullDisk::~FullDisk() { s_fullDisk = false; }
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
	if (s_fullDisk && count > 0 && regularOnFullDisk(fd))
	{
		struct stat st;
		const off_t at = (fcntl(fd, F_GETFL) & O_APPEND) && systemFstat(fd, &st) == 0 ? st.st_size : lseek(fd, 0, SEEK_CUR);
		if (!grow(fd, static_cast<long>(at) + static_cast<long>(count)))
			return -1;
	}
	static const auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
	return real(fd, buffer, count);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
	if (s_fullDisk && regularOnFullDisk(fd) && !grow(fd, static_cast<long>(offset + length)))
		return -1;
	static const auto real = reinterpret_cast<int (*)(int, int, off_t, off_t)>(dlsym(RTLD_NEXT, "fallocate"));
	return real(fd, mode, offset, length);
}

// The room the full disk has: the files there have no spare room beyond what was granted, and
// the disk says how much it has left.
namespace
{
void fullDiskBlocks(const std::string& path, struct stat* st)
{
	if (!onFullDisk(path) || !S_ISREG(st->st_mode))
		return;
	std::lock_guard<std::mutex> lock(s_lock);
	const auto it = allocated().find(path);
	const long granted = std::max(it == allocated().end() ? 0L : it->second, static_cast<long>(st->st_size));
	st->st_blocks = granted / 512;
}
}

extern "C" int fstat(int fd, struct stat* st)
{
	const int result = systemFstat(fd, st);
	if (result == 0 && s_fullDisk)
		fullDiskBlocks(pathOf(fd), st);
	return result;
}

extern "C" int stat(const char* path, struct stat* st)
{
	static const auto real = reinterpret_cast<int (*)(const char*, struct stat*)>(dlsym(RTLD_NEXT, "stat"));
	const int result = real(path, st);
	if (result == 0 && s_fullDisk)
	{
		char* resolved = realpath(path, nullptr);
		fullDiskBlocks(resolved ? resolved : path, st);
		std::free(resolved);
	}
	return result;
}

extern "C" int fstatvfs(int fd, struct statvfs* disk)
{
	static const auto real = reinterpret_cast<int (*)(int, struct statvfs*)>(dlsym(RTLD_NEXT, "fstatvfs"));
	const int result = real(fd, disk);
	if (result == 0 && s_fullDisk && onFullDisk(pathOf(fd)))
	{
		disk->f_bavail = static_cast<fsblkcnt_t>(std::max(0L, s_diskRoom.load()) / static_cast<long>(disk->f_frsize));
		if (s_diskReadOnly)
			disk->f_flag |= ST_RDONLY;
	}
	return result;
}

extern "C" int open(const char* path, int flags, ...)
{
	mode_t mode = 0;
	if (flags & (O_CREAT | O_TMPFILE))
	{
		va_list args;
		va_start(args, flags);
		mode = static_cast<mode_t>(va_arg(args, int));
		va_end(args);
	}
	if (s_fullDisk && s_diskReadOnly && (flags & (O_WRONLY | O_RDWR | O_CREAT)))
	{
		char* real = realpath(path, nullptr);
		std::string name = real ? real : path;
		std::free(real);
		if (!real && path[0] == '/')
			name = path;
		if (onFullDisk(name))
		{
			errno = EROFS;
			return -1;
		}
	}
	static const auto real = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
	return real(path, flags, mode);
}

extern "C" int fsync(int fd)
{
	char link[64];
	std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	char path[4096];
	const ssize_t n = readlink(link, path, sizeof path - 1);
	if (n > 0)
	{
		std::lock_guard<std::mutex> lock(s_lock);
		support::synced().push_back(std::string(path, size_t(n)));
	}
	struct stat st;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
	{
		std::unique_lock<std::mutex> guard(s_holdLock);
		if (s_holding)
		{
			++s_waiting;
			s_holdChanged.notify_all();
			// A caller that waits for the disk would hang here: a minute lets it go on, and fail.
			s_holdChanged.wait_for(guard, std::chrono::seconds(60), [] { return !s_holding; });
			--s_waiting;
		}
	}
	if (s_failFileSyncs && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
	{
		errno = EIO;
		return -1;
	}
	if (regularOnFullDisk(fd))
	{
		errno = s_diskReadOnly ? EROFS : ENOSPC;
		return -1;
	}
	static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
	return real(fd);
}
