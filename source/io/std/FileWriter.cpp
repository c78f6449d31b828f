// The writer thread: every whole-file replacement of the process goes through it.
#include <io/FileWriter.h>
#include <io/Files.h>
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
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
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
};
}

namespace
{
using Result = std::shared_ptr<detail::WriteResult>;
using Bytes = std::shared_ptr<const std::string>;

// Files written together at most (each holds a descriptor until its rename).
constexpr size_t kBatch = 64;

// Held while a temporary file is made and locked, and while a folder is cleaned: the cleaner
// never sees one of ours between its making and its lock.
std::mutex s_temporaries;

/** The same file under one spelling: no doubled slashes, no "." parts. */
std::string normalised(const std::string& path)
{
	std::string out = !path.empty() && path[0] == '/' ? "/" : "";
	for (size_t i = 0; i < path.size();)
	{
		size_t end = path.find('/', i);
		if (end == std::string::npos)
			end = path.size();
		if (end > i && path.compare(i, end - i, ".") != 0)
		{
			if (!out.empty() && out.back() != '/')
				out += '/';
			out.append(path, i, end - i);
		}
		i = end + 1;
	}
	return out.empty() ? path : out;
}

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

/** Runs f(0) .. f(n - 1), up to eight at a time: a slow disk pays for one sync, not for n. */
template <class F> void inParallel(size_t n, F f)
{
	std::atomic<size_t> next(0);
	const auto work = [&] {
		for (size_t i = next++; i < n; i = next++)
			f(i);
	};
	std::vector<std::thread> helpers;
	for (size_t t = 1; t < std::min<size_t>(n, 8); ++t)
		helpers.emplace_back(work);
	work();
	for (std::thread& t : helpers)
		t.join();
}

struct Job
{
	std::string path;
	Bytes bytes;
	std::vector<Result> tickets;
	std::string target;
	std::string temp;
	int fd = -1;
	std::string failure;

	void fail(const char* step, int error)
	{
		if (failure.empty())
			failure = std::string(step) + ": " + std::strerror(error);
	}
};

// A new file beside the target holding the bytes, locked so no cleaner takes it while it lives.
void writeTemporary(Job& job)
{
	job.target = followLinks(job.path);
	if (job.target.empty())
		return job.fail("open", errno);
	job.temp = job.target + ".tmpXXXXXX";
	{
		std::lock_guard<std::mutex> guard(s_temporaries);
		job.fd = mkostemp(&job.temp[0], O_CLOEXEC);
		if (job.fd < 0)
			return job.fail("open", errno);
		flock(job.fd, LOCK_EX | LOCK_NB);
	}
	// A new version keeps the old one's permissions (a save made 0644 stays 0644).
	struct stat st;
	if (stat(job.target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
		fchmod(job.fd, st.st_mode & 07777);
	if (!detail::writeAll(job.fd, *job.bytes))
		job.fail("write", errno);
}

void replaceAll(std::vector<Job>& jobs)
{
	for (Job& job : jobs)
		writeTemporary(job);
	inParallel(jobs.size(), [&](size_t i) {
		Job& job = jobs[i];
		if (job.failure.empty() && fsync(job.fd) != 0)
			job.fail("fsync", errno);
	});
	std::vector<std::string> folders;
	for (Job& job : jobs)
	{
		// The lock is held until the name is gone: rename first, close after.
		if (job.failure.empty() && std::rename(job.temp.c_str(), job.target.c_str()) != 0)
			job.fail("rename", errno);
		if (job.fd >= 0)
		{
			if (!job.failure.empty())
				unlink(job.temp.c_str());
			close(job.fd);
		}
		if (job.failure.empty())
			folders.push_back(detail::folderOf(job.target));
		else
			lang::Debug::printf("Failed to save %s (%s); the previous version stays\n", job.path.c_str(), job.failure.c_str());
	}
	// The renames live in their folders: until those are synced a power cut may bring an old
	// file back after its save was reported.
	std::sort(folders.begin(), folders.end());
	folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
	std::vector<int> errors(folders.size(), 0);
	inParallel(folders.size(), [&](size_t i) {
		if (!detail::syncFolder(folders[i]))
			errors[i] = errno;
	});
	for (size_t i = 0; i < folders.size(); ++i)
	{
		if (errors[i] != 0)
			lang::Debug::printf("Saved files in %s but could not sync the folder (%s)\n", folders[i].c_str(), std::strerror(errors[i]));
	}
}

class Writer
{
public:
	std::mutex lock;
	std::condition_variable work;
	std::condition_variable finished;

	struct Version
	{
		Bytes bytes;
		std::vector<Result> tickets;
	};
	// Not begun, by path, and the paths in the order they came.
	std::map<std::string, Version> waiting;
	std::deque<std::string> order;
	// Being written: still what readers see.
	std::map<std::string, Bytes> writing;
	unsigned long long issued = 0;
	unsigned long long completed = 0;
	bool started = false;

	static Writer*& instance()
	{
		// Never destroyed: the thread may still use it while the process ends.
		static Writer* writer = [] {
			pthread_atfork(&Writer::beforeFork, &Writer::afterForkInParent, &Writer::afterForkInChild);
			std::atexit(&FileWriter::flush);
			return new Writer;
		}();
		return writer;
	}

	void queue(const std::string& path, std::string bytes, Result result)
	{
		std::unique_lock<std::mutex> guard(lock);
		++issued;
		auto found = waiting.find(path);
		if (found == waiting.end())
		{
			found = waiting.emplace(path, Version()).first;
			order.push_back(path);
		}
		found->second.bytes = std::make_shared<const std::string>(std::move(bytes));
		found->second.tickets.push_back(result);
		if (!started)
		{
			started = true;
			std::thread(&Writer::run, this).detach();
		}
		work.notify_one();
	}

	bool latest(const std::string& path, std::string& bytes)
	{
		std::lock_guard<std::mutex> guard(lock);
		const auto waiting_ = waiting.find(path);
		if (waiting_ != waiting.end())
		{
			bytes = *waiting_->second.bytes;
			return true;
		}
		const auto written = writing.find(path);
		if (written == writing.end())
			return false;
		bytes = *written->second;
		return true;
	}

	void flush()
	{
		std::unique_lock<std::mutex> guard(lock);
		const unsigned long long target = issued;
		finished.wait(guard, [&] { return completed >= target; });
	}

	void wait(const Result& result)
	{
		std::unique_lock<std::mutex> guard(lock);
		finished.wait(guard, [&] { return result->done; });
	}

private:
	void run()
	{
		std::unique_lock<std::mutex> guard(lock);
		for (;;)
		{
			work.wait(guard, [&] { return !order.empty(); });
			// What came meanwhile goes together, within the files one may hold open.
			std::vector<Job> jobs;
			while (!order.empty() && jobs.size() < kBatch)
			{
				const auto version = waiting.find(order.front());
				Job job;
				job.path = version->first;
				job.bytes = version->second.bytes;
				job.tickets.swap(version->second.tickets);
				writing[job.path] = job.bytes;
				jobs.push_back(std::move(job));
				waiting.erase(version);
				order.pop_front();
			}
			guard.unlock();
			replaceAll(jobs);
			guard.lock();
			for (Job& job : jobs)
			{
				const auto found = writing.find(job.path);
				if (found != writing.end() && found->second == job.bytes)
					writing.erase(found);
				for (const Result& result : job.tickets)
				{
					result->done = true;
					result->written = job.failure.empty();
				}
				completed += job.tickets.size();
			}
			finished.notify_all();
		}
	}

	// A child of fork has no writer thread: it starts its own, and what the parent queued is the
	// parent's to write.
	static void beforeFork() { instance()->lock.lock(); }
	static void afterForkInParent() { instance()->lock.unlock(); }
	static void afterForkInChild()
	{
		Writer* old = instance();
		for (auto& entry : old->waiting)
		{
			for (const Result& result : entry.second.tickets)
				result->done = true;
		}
		// The old one's lock and conditions may hold the parent's threads: leave them as they are.
		instance() = new Writer;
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

WriteTicket FileWriter::write(const std::string& path, std::string bytes)
{
	WriteTicket ticket;
	ticket.m_result->done = false;
	ticket.m_result->written = false;
	Writer::instance()->queue(normalised(path), std::move(bytes), ticket.m_result);
	return ticket;
}

bool FileWriter::queued(const std::string& path, std::string& bytes)
{
	return Writer::instance()->latest(normalised(path), bytes);
}

void FileWriter::flush()
{
	Writer::instance()->flush();
}

bool replaceFile(const std::string& path, const std::string& bytes)
{
	return FileWriter::write(path, bytes).wait();
}

namespace
{
/** "<name>.tmpXXXXXX" of the writer, or "<name>.tmp" of saves made before it. */
bool isOurTemporary(const std::string& name)
{
	const size_t dot = name.rfind(".tmp");
	if (dot == std::string::npos || dot == 0)
		return false;
	const std::string rest = name.substr(dot + 4);
	if (rest.empty())
		return true;
	return rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
	});
}
}

int removeStaleTemporaries(const std::string& folder)
{
	std::lock_guard<std::mutex> guard(s_temporaries);
	DIR* dir = opendir(folder.c_str());
	if (!dir)
		return 0;
	int removed = 0;
	while (const dirent* entry = readdir(dir))
	{
		const std::string name = entry->d_name;
		if (!isOurTemporary(name))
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
	if (removed > 0)
	{
		detail::syncFolder(folder);
		lang::Debug::printf("Removed %d temporary file%s left by interrupted saves in %s\n", removed, removed == 1 ? "" : "s", folder.c_str());
	}
	return removed;
}
}
