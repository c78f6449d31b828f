// The writer: every whole-file replacement of the process goes through its threads.
#include <io/FileWriter.h>
#include <io/detail/paths.h>
#include <io/Files.h>
#include <io/detail/HeldFolders.h>
#include <lang/Debug.h>
#include "FileStreams.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace io
{
namespace detail
{
struct WriteResult
{
	bool done = false;
	bool written = false;
	// Its place among the writes given: a flush waits for those before it.
	unsigned long long number = 0;
};
}

namespace
{
using Result = std::shared_ptr<detail::WriteResult>;
using Bytes = std::shared_ptr<const std::string>;

// Files written at once, at most.
constexpr int kThreads = 16;


// Held while a temporary file is made and locked, and while a folder is cleaned: the cleaner
// never sees one of ours between its making and its lock.
std::mutex s_temporaries;

/**
 * The file a path names through its symbolic links: a new version goes there, so the link
 * stays a link. "" with errno when the links go round.
 */
std::string followLinks(const std::string& path)
{
	std::string p = path;
	for (int hops = 0; hops < 40; ++hops)
	{
		char target[PATH_MAX];
		const ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
		if (n < 0)
			return p;
		const std::string to(target, static_cast<size_t>(n));
		p = to[0] == '/' ? to : detail::folderOf(p) + "/" + to;
	}
	errno = ELOOP;
	return std::string();
}

struct Job
{
	std::string path;
	// None for a removal.
	Bytes bytes;
	std::vector<Result> tickets;
	std::string failure;
	// Asked before the rename: a removal of the file came meanwhile, so this version is not put
	// in place (the removal follows and holds all it would have). None in the calling thread.
	std::function<bool()> superseded;
	bool abandoned = false;

	void fail(const char* step, int error)
	{
		if (failure.empty())
			failure = std::string(step) + ": " + std::strerror(error);
	}

	// Before a step that cannot be taken back: false when the file's folder is no longer the one
	// this process holds.
	bool folderHeld()
	{
		const std::string lost = detail::lostFolder(path);
		if (!lost.empty() && failure.empty())
			failure = lost;
		return lost.empty();
	}
};

/** The old version's user attributes (a backup hint, say) go to the new one; best effort. */
void keepUserAttributes(const std::string& from, int to)
{
	char names[4096];
	const ssize_t length = listxattr(from.c_str(), names, sizeof names);
	for (ssize_t i = 0; i < length;)
	{
		const std::string name(names + i);
		i += static_cast<ssize_t>(name.size()) + 1;
		char value[4096];
		ssize_t n;
		if (name.compare(0, 5, "user.") == 0 && (n = getxattr(from.c_str(), name.c_str(), value, sizeof value)) >= 0)
			fsetxattr(to, name.c_str(), value, static_cast<size_t>(n), 0);
	}
}

// The steps of io::replaceFile. The temporary file is locked from its making until its rename,
// so no cleaner takes it while it lives.
void replace(Job& job)
{
	if (!job.folderHeld())
		return;
	const std::string target = followLinks(job.path);
	if (target.empty())
		return job.fail("open", errno);
	std::string temp = target + ".tmpXXXXXX";
	int fd;
	{
		std::lock_guard<std::mutex> guard(s_temporaries);
		fd = mkostemp(&temp[0], O_CLOEXEC);
		if (fd < 0)
			return job.fail("open", errno);
		flock(fd, LOCK_EX | LOCK_NB);
	}
	// A new version keeps the old one's permissions (a save made 0644 stays 0644), but its owner
	// can always read and write it: one kept at 0000 was a file the game could never read back.
	struct stat st;
	if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
	{
		fchmod(fd, (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
		keepUserAttributes(target, fd);
	}
	if (!detail::writeAll(fd, *job.bytes))
		job.fail("write", errno);
	else if (fsync(fd) != 0)
		job.fail("fsync", errno);
	else if (job.superseded && job.superseded())
		job.abandoned = true;
	else if (job.folderHeld() && std::rename(temp.c_str(), target.c_str()) != 0)
		job.fail("rename", errno);
	if (!job.failure.empty() || job.abandoned)
		unlink(temp.c_str());
	close(fd);
	if (!job.failure.empty() || job.abandoned)
		return;
	// The rename lives in the folder: until the folder is synced a power cut may bring the old
	// file back after the save was reported.
	if (!detail::syncFolder(detail::folderOf(target)))
		lang::Debug::printf("Saved %s but could not sync its folder (%s)\n", job.path.c_str(), std::strerror(errno));
}

// The name goes (a link itself, not its file), then the folder is synced so it stays gone.
void remove(Job& job)
{
	if (!job.folderHeld())
		return;
	if (unlink(job.path.c_str()) != 0 && errno != ENOENT)
		return job.fail("unlink", errno);
	if (!detail::syncFolder(detail::folderOf(job.path)))
		lang::Debug::printf("Removed %s but could not sync its folder (%s)\n", job.path.c_str(), std::strerror(errno));
}

// The failure last said of each file: a caller that tries again every few seconds (the analytics
// session on a full disk) would repeat the same line until the disk has room.
std::mutex s_saidLock;
std::map<std::string, std::string> s_said;

void perform(Job& job)
{
	if (job.bytes)
		replace(job);
	else
		remove(job);
	if (job.abandoned)
		return;
	const std::string line = job.failure.empty() ? std::string() : (job.bytes ? "Failed to save " : "Failed to remove ") + job.path + " (" + job.failure + ")";
	{
		std::lock_guard<std::mutex> said(s_saidLock);
		if (line.empty())
		{
			s_said.erase(job.path);
			return;
		}
		std::string& last = s_said[job.path];
		if (last == line)
			return;
		last = line;
	}
	lang::Debug::printf("%s%s\n", line.c_str(), job.bytes ? "; the previous version stays" : "; the file stays");
}

class Writer
{
public:
	std::mutex lock;
	std::condition_variable work;
	std::condition_variable finished;

	// A removal has no bytes.
	struct Version
	{
		Bytes bytes;
		std::vector<Result> tickets;
	};
	// Not begun, by path, and the paths in the order they came.
	std::map<std::string, Version> waiting;
	std::deque<std::string> order;
	// Being written, one version of a file at a time: still what readers see.
	std::map<std::string, Bytes> writing;
	unsigned long long issued = 0;
	// The numbers of the tickets not done. Not a count of those done: files are written side by
	// side, so one given after a flush began may be done before one it waits for.
	std::set<unsigned long long> pending;
	// Threads, and those waiting for work. Files are written side by side, so a caller that waits
	// for its own file does not wait for another's: a slow disk pays for one sync at a time.
	int threads = 0;
	int idle = 0;

	static Writer* instance()
	{
		if (forkedChild().load(std::memory_order_acquire))
			adoptAfterFork();
		return current();
	}

	static Writer*& current()
	{
		// Never destroyed: its threads may still use it while the process ends.
		static Writer* writer = [] {
			pthread_atfork(&Writer::beforeFork, &Writer::afterForkInParent, &Writer::afterForkInChild);
			std::atexit(&FileWriter::flush);
			return new Writer;
		}();
		return writer;
	}

	void queue(const std::string& path, Bytes bytes, Result result)
	{
		std::unique_lock<std::mutex> guard(lock);
		queue(path, std::move(bytes), std::move(result), guard);
	}

	void queue(const std::string& path, Bytes bytes, Result result, std::unique_lock<std::mutex>&)
	{
		result->number = ++issued;
		pending.insert(result->number);
		auto found = waiting.find(path);
		if (found == waiting.end())
		{
			found = waiting.emplace(path, Version()).first;
			order.push_back(path);
		}
		found->second.bytes = std::move(bytes);
		found->second.tickets.push_back(result);
		// An idle thread woken for an earlier file counts as idle until it runs: one thread for
		// each file that can be begun, or a file given right after another waits for its sync.
		const auto startable = std::count_if(order.begin(), order.end(), [&](const std::string& p) { return writing.count(p) == 0; });
		if (idle < startable && threads < kThreads)
		{
			++threads;
			std::thread(&Writer::run, this).detach();
		}
		work.notify_one();
	}

	/**
	 * Replaces the file in the calling thread, which waits for it anyway, unless a version of it
	 * is still queued or being written: then it queues after them, as versions of one file
	 * reach the disk in order. A child of fork that saves this way starts no thread.
	 */
	bool replaceNow(const std::string& path, const std::string& bytes)
	{
		std::unique_lock<std::mutex> guard(lock);
		if (waiting.count(path) != 0 || writing.count(path) != 0)
		{
			const Result result = std::make_shared<detail::WriteResult>();
			queue(path, std::make_shared<const std::string>(bytes), result, guard);
			finished.wait(guard, [&] { return result->done; });
			return result->written;
		}
		Job job;
		job.path = path;
		job.bytes = std::make_shared<const std::string>(bytes);
		writing[path] = job.bytes;
		guard.unlock();
		perform(job);
		guard.lock();
		writing.erase(path);
		// A version queued meanwhile waited for this one.
		work.notify_all();
		finished.notify_all();
		return job.failure.empty();
	}

	/** The latest change of path not on disk yet: true with its bytes, or with none for a removal. */
	bool latest(const std::string& path, Bytes& bytes)
	{
		std::lock_guard<std::mutex> guard(lock);
		const auto waiting_ = waiting.find(path);
		if (waiting_ != waiting.end())
		{
			bytes = waiting_->second.bytes;
			return true;
		}
		const auto written = writing.find(path);
		if (written == writing.end())
			return false;
		bytes = written->second;
		return true;
	}

	void flush()
	{
		std::unique_lock<std::mutex> guard(lock);
		const unsigned long long target = issued;
		finished.wait(guard, [&] { return pending.empty() || *pending.begin() > target; });
	}

	void wait(const Result& result)
	{
		std::unique_lock<std::mutex> guard(lock);
		finished.wait(guard, [&] { return result->done; });
	}

private:
	// The next file that is waiting and not being written, if any.
	std::deque<std::string>::iterator next()
	{
		return std::find_if(order.begin(), order.end(), [&](const std::string& path) { return writing.count(path) == 0; });
	}

	void run()
	{
		std::unique_lock<std::mutex> guard(lock);
		for (;;)
		{
			++idle;
			work.wait(guard, [&] { return next() != order.end(); });
			--idle;
			const auto path = next();
			const auto version = waiting.find(*path);
			Job job;
			job.path = version->first;
			job.bytes = version->second.bytes;
			job.tickets.swap(version->second.tickets);
			job.superseded = [this, &job] {
				std::lock_guard<std::mutex> held(lock);
				const auto next = waiting.find(job.path);
				return next != waiting.end() && !next->second.bytes;
			};
			writing[job.path] = job.bytes;
			waiting.erase(version);
			order.erase(path);
			guard.unlock();
			perform(job);
			guard.lock();
			writing.erase(job.path);
			const auto removal = waiting.find(job.path);
			if (job.abandoned && removal != waiting.end())
			{
				// Its tickets follow the removal, as those of a version replaced while waiting do.
				removal->second.tickets.insert(removal->second.tickets.end(), job.tickets.begin(), job.tickets.end());
				job.tickets.clear();
			}
			for (const Result& result : job.tickets)
			{
				result->done = true;
				result->written = job.failure.empty();
				pending.erase(result->number);
			}
			// A newer version of this file that waited for this one is this thread's next.
			finished.notify_all();
		}
	}

	// A child of fork has no writer threads: it starts its own at its first use, and what the
	// parent queued is the parent's to write. The child's handler only marks the child: another
	// thread may have held the allocator's lock when the process forked, and most children (a
	// library's spawned helper) exec at once.
	static std::atomic<bool>& forkedChild()
	{
		static std::atomic<bool> forked{false};
		return forked;
	}

	// Held across a fork, so that no child starts with it locked.
	static std::mutex& adopting()
	{
		static std::mutex mutex;
		return mutex;
	}

	static void adoptAfterFork()
	{
		std::lock_guard<std::mutex> guard(adopting());
		if (!forkedChild().load(std::memory_order_relaxed))
			return;
		Writer* old = current();
		{
			std::lock_guard<std::mutex> versions(old->lock);
			for (auto& entry : old->waiting)
			{
				for (const Result& result : entry.second.tickets)
					result->done = true;
			}
		}
		// The old one's conditions may hold the parent's threads: leave it as it is.
		current() = new Writer;
		forkedChild().store(false, std::memory_order_release);
	}

	static void beforeFork()
	{
		Writer* writer = instance();
		adopting().lock();
		writer->lock.lock();
	}

	static void afterForkInParent()
	{
		current()->lock.unlock();
		adopting().unlock();
	}

	static void afterForkInChild()
	{
		current()->lock.unlock();
		adopting().unlock();
		forkedChild().store(true, std::memory_order_release);
	}
};
}

WriteTicket::WriteTicket() :
	m_result(std::make_shared<detail::WriteResult>())
{
	m_result->done = true;
	m_result->written = true;
}

bool WriteTicket::done() const
{
	Writer* writer = Writer::instance();
	std::lock_guard<std::mutex> guard(writer->lock);
	return m_result->done;
}

bool WriteTicket::written() const
{
	Writer* writer = Writer::instance();
	std::lock_guard<std::mutex> guard(writer->lock);
	return m_result->done && m_result->written;
}

bool WriteTicket::wait() const
{
	Writer::instance()->wait(m_result);
	return written();
}

namespace
{
// The innermost collector of this thread; each holds the one around it.
thread_local WriteCollector* t_collector = nullptr;
}

WriteCollector::WriteCollector() :
	m_outer(t_collector)
{
	t_collector = this;
}

WriteCollector::~WriteCollector()
{
	t_collector = m_outer;
}

bool WriteCollector::done() const
{
	return std::all_of(m_tickets.begin(), m_tickets.end(), [](const WriteTicket& t) { return t.done(); });
}

bool WriteCollector::written() const
{
	return std::all_of(m_tickets.begin(), m_tickets.end(), [](const WriteTicket& t) { return t.written(); });
}

void WriteTicket::gather(const WriteTicket& ticket)
{
	for (WriteCollector* c = t_collector; c; c = c->m_outer)
		c->m_tickets.push_back(ticket);
}

WriteTicket FileWriter::write(const std::string& path, std::string bytes)
{
	WriteTicket ticket;
	ticket.m_result->done = false;
	ticket.m_result->written = false;
	Writer::instance()->queue(io::detail::normalisedPath(path), std::make_shared<const std::string>(std::move(bytes)), ticket.m_result);
	WriteTicket::gather(ticket);
	return ticket;
}

WriteTicket FileWriter::remove(const std::string& path)
{
	WriteTicket ticket;
	ticket.m_result->done = false;
	ticket.m_result->written = false;
	Writer::instance()->queue(io::detail::normalisedPath(path), nullptr, ticket.m_result);
	WriteTicket::gather(ticket);
	return ticket;
}

WriteTicket FileWriter::refused()
{
	WriteTicket ticket;
	ticket.m_result->written = false;
	WriteTicket::gather(ticket);
	return ticket;
}

FileWriter::Change FileWriter::latest(const std::string& path, std::string* bytes)
{
	Bytes version;
	if (!Writer::instance()->latest(io::detail::normalisedPath(path), version))
		return Change::None;
	if (!version)
		return Change::Removal;
	if (bytes)
		*bytes = *version;
	return Change::Version;
}

bool FileWriter::queued(const std::string& path, std::string& bytes)
{
	return latest(path, &bytes) == Change::Version;
}

void FileWriter::flush()
{
	Writer::instance()->flush();
}

bool replaceFile(const std::string& path, const std::string& bytes)
{
	return Writer::instance()->replaceNow(io::detail::normalisedPath(path), bytes);
}

namespace
{
/**
 * "<name>.tmpXXXXXX" of the writer, or "<name>.tmp" of saves made before it; with `of`, only
 * "<of>.tmpXXXXXX".
 */
bool isOurTemporary(const std::string& name, const std::string& of)
{
	const size_t dot = name.rfind(".tmp");
	if (dot == std::string::npos || dot == 0 || (!of.empty() && name.compare(0, dot, of) != 0))
		return false;
	const std::string rest = name.substr(dot + 4);
	if (rest.empty())
		return of.empty();
	return rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
	});
}
}

int removeStaleTemporaries(const std::string& folder, const std::string& of)
{
	int removed = 0;
	{
		// The writers' threads wait for this lock to make their files: the folder's sync comes after.
		std::lock_guard<std::mutex> guard(s_temporaries);
		DIR* dir = opendir(folder.c_str());
		if (!dir)
			return 0;
		while (const dirent* entry = readdir(dir))
		{
			const std::string name = entry->d_name;
			if (!isOurTemporary(name, of))
				continue;
			// Only a plain file no writer holds: a live one keeps its lock until its rename.
			const int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
			if (fd < 0)
				continue;
			struct stat st;
			if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
				unlinkat(dirfd(dir), name.c_str(), 0) == 0)
				++removed;
			close(fd);
		}
		closedir(dir);
	}
	if (removed > 0)
	{
		detail::syncFolder(folder);
		lang::Debug::printf("Removed %d temporary file%s left by interrupted saves %s %s%s%s\n", removed, removed == 1 ? "" : "s", of.empty() ? "in" : "of",
			folder.c_str(), of.empty() ? "" : "/", of.c_str());
	}
	return removed;
}
}
