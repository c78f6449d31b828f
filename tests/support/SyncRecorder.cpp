#include <support/SyncRecorder.h>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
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
	static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
	return real(fd);
}
