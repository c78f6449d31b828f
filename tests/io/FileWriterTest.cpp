// The writer thread: callers never wait on the disk, readers see what was last saved, a newer
// version takes the place of one still waiting, and every write ends on disk whole or not at all.
#include <algorithm>
#include <support/ScopedRoots.h>
#include <support/SyncRecorder.h>
#include <support/TempDir.h>
#include <support/ThreadSleeps.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileWriter.h>
#include <io/Files.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/futex.h>
#include <stdexcept>
#include <string>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using support::TempDir;
using support::fileExists;
using support::readFile;
using support::temporariesIn;
using support::writeFile;

namespace
{
std::string readThroughStream(const std::string& name)
{
	io::AppDataInputStream in(name);
	io::ByteArrayInputStream whole(in);
	return std::string(reinterpret_cast<const char*>(whole.data()), static_cast<size_t>(whole.size()));
}

std::string readThroughIo(const std::string& path)
{
	std::string bytes;
	EXPECT_EQ(io::ReadStatus::Read, io::readFile(path, bytes)) << path;
	return bytes;
}

void save(const std::string& name, const std::string& bytes)
{
	io::AppDataOutputStream out(name);
	out.write(bytes.data(), static_cast<int>(bytes.size()));
}

bool isLink(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

/** Waits until the test holds, a minute at most. */
template <typename Test>
bool waitUntil(Test test)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (!test())
	{
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::yield();
	}
	return true;
}
}

TEST(FileWriter, CallersDoNotWaitForTheDiskAndReadersSeeTheLatestVersion)
{
	TempDir tmp;
	support::ScopedUserRoot root(tmp.path());
	writeFile(tmp / "settings.lua", "old");
	io::WriteTicket first, second, third;
	{
		support::HeldFileSyncs disk;
		save("settings.lua", "v1");
		// The save returned while its sync has not: the disk is not the caller's to wait for.
		ASSERT_TRUE(disk.waitForSyncs(1));
		first = io::FileWriter::write(tmp / "state.json", "s1");
		second = io::FileWriter::write(tmp / "settings.lua", "v2");
		third = io::FileWriter::write(tmp / "./settings.lua", "v3");
		EXPECT_FALSE(first.done());
		EXPECT_FALSE(second.done());
		EXPECT_EQ("old", readFile(tmp / "settings.lua"));
		// In this process the latest version is the file, through every reader.
		EXPECT_EQ("v3", readThroughIo(tmp / "settings.lua"));
		EXPECT_EQ("v3", readThroughStream("settings.lua"));
		EXPECT_EQ("s1", readThroughIo(tmp / "state.json"));
		std::string queued;
		EXPECT_TRUE(io::FileWriter::queued(tmp / "settings.lua", queued));
		EXPECT_EQ("v3", queued);
	}
	io::FileWriter::flush();
	EXPECT_TRUE(first.done());
	// v2 was still waiting when v3 came: it never reached the disk, and its ticket follows v3.
	EXPECT_TRUE(second.written());
	EXPECT_TRUE(third.written());
	EXPECT_EQ("v3", readFile(tmp / "settings.lua"));
	EXPECT_EQ("s1", readFile(tmp / "state.json"));
	std::string none;
	EXPECT_FALSE(io::FileWriter::queued(tmp / "settings.lua", none));
	EXPECT_EQ(io::ReadStatus::Missing, io::readFile(tmp / "missing.json", none));
}

// A removal keeps its place among the file's versions: one being written when it came does not
// bring the file back, one given after it does.
TEST(FileWriter, ARemovalIsNotUndoneByAnEarlierVersion)
{
	TempDir tmp;
	// The version being written when its removal came is not put in place: only the removal's
	// folder sync follows. One written again after the removal is.
	const struct
	{
		const char* name;
		bool writtenAgain;
		int folderSyncs;
	} cases[] = {{"gone.json", false, 1}, {"again.json", true, 2}};
	for (const auto& c : cases)
	{
		const std::string path = tmp / c.name;
		writeFile(path, "old");
		io::WriteTicket removal;
		io::WriteTicket first;
		size_t before = 0;
		{
			support::HeldFileSyncs disk;
			first = io::FileWriter::write(path, "being written");
			before = support::synced().size();
			ASSERT_TRUE(disk.waitForSyncs(1)) << c.name;
			removal = io::FileWriter::remove(path);
			std::string bytes;
			EXPECT_EQ(io::FileWriter::Change::Removal, io::FileWriter::latest(path)) << c.name;
			EXPECT_FALSE(io::FileWriter::queued(path, bytes)) << c.name;
			EXPECT_EQ(io::ReadStatus::Missing, io::readFile(path, bytes)) << c.name;
			if (c.writtenAgain)
			{
				io::FileWriter::write(path, "new");
				EXPECT_EQ("new", readThroughIo(path)) << c.name;
			}
			EXPECT_FALSE(removal.done()) << c.name;
		}
		io::FileWriter::flush();
		EXPECT_TRUE(first.written()) << c.name;
		EXPECT_EQ(c.folderSyncs, std::count(support::synced().begin() + static_cast<long>(before), support::synced().end(), tmp.path())) << c.name;
		EXPECT_TRUE(removal.written()) << c.name;
		EXPECT_NE(io::FileWriter::Change::Removal, io::FileWriter::latest(path)) << c.name;
		EXPECT_EQ(c.writtenAgain, fileExists(path)) << c.name;
		EXPECT_EQ(c.writtenAgain ? "new" : "", readFile(path)) << c.name;
		EXPECT_EQ(0, temporariesIn(tmp.path())) << c.name;
	}
	// Removing what is not there is done.
	EXPECT_TRUE(io::FileWriter::remove(tmp / "never.json").wait());
}

// A new version keeps the old one's permissions, but its owner can read and write it: a file the
// player had made unreadable was written again unreadable and never read back.
TEST(FileWriter, ANewVersionKeepsThePermissionsItsOwnerCanUse)
{
	TempDir tmp;
	const struct
	{
		mode_t old;
		mode_t kept;
	} cases[] = {{0644, 0644}, {0640, 0640}, {0600, 0600}, {0444, 0644}, {0000, 0600}, {0200, 0600}};
	for (const auto& c : cases)
	{
		const std::string path = tmp / "save.lua";
		writeFile(path, "old");
		ASSERT_EQ(0, chmod(path.c_str(), c.old));
		EXPECT_TRUE(io::FileWriter::write(path, "new").wait()) << std::oct << c.old;
		struct stat st;
		ASSERT_EQ(0, stat(path.c_str(), &st));
		EXPECT_EQ(c.kept, st.st_mode & 07777) << std::oct << c.old;
		EXPECT_EQ("new", readFile(path)) << std::oct << c.old;
		unlink(path.c_str());
	}
}

// A new version keeps what the old one was marked with (a hint for backups).
TEST(FileWriter, ANewVersionKeepsTheUserAttributes)
{
	TempDir tmp;
	const std::string path = tmp / "session.json";
	writeFile(path, "old");
	if (setxattr(path.c_str(), "user.xdg.robots.backup", "false", 5, 0) != 0)
		GTEST_SKIP() << "no user attributes on " << tmp.path();
	EXPECT_TRUE(io::FileWriter::write(path, "new").wait());
	char value[16] = "";
	EXPECT_EQ(5, getxattr(path.c_str(), "user.xdg.robots.backup", value, sizeof value));
	EXPECT_EQ("false", std::string(value, 5));
}

TEST(FileWriter, AFailedWriteIsToldToItsTicketAndLogged)
{
	TempDir tmp;
	writeFile(tmp / "state.json", "old");
	testing::internal::CaptureStdout();
	io::WriteTicket ticket;
	{
		support::FailingFileSyncs failing;
		ticket = io::FileWriter::write(tmp / "state.json", "new");
		EXPECT_FALSE(ticket.wait());
	}
	EXPECT_TRUE(ticket.done());
	EXPECT_EQ("Failed to save " + (tmp / "state.json") + " (fsync: Input/output error); the previous version stays\n",
		testing::internal::GetCapturedStdout());
	EXPECT_EQ("old", readFile(tmp / "state.json"));
	EXPECT_EQ("old", readThroughIo(tmp / "state.json"));
	EXPECT_TRUE(io::WriteTicket().written());
}

// A flush waits for what was given before it, though files given later by other threads are
// done first: a level saved before the flush is on disk when it returns.
TEST(FileWriter, AFlushWaitsForEarlierFilesThoughLaterOnesAreDoneFirst)
{
	TempDir tmp;
	support::HeldFileSyncs disk;
	const io::WriteTicket level = io::FileWriter::write(tmp / "level.lua", "level");
	ASSERT_TRUE(disk.waitForSyncs(1));

	std::atomic<pid_t> flusher(0);
	std::atomic<bool> flushed(false);
	std::atomic<bool> levelDone(false);
	std::thread flushing([&] {
		flusher = static_cast<pid_t>(syscall(SYS_gettid));
		io::FileWriter::flush();
		levelDone = level.done();
		flushed = true;
	});
	// Asleep on its condition, the flush has taken the files it waits for.
	long sleeps = -1;
	const bool waiting = waitUntil([&] { return flusher != 0 && (sleeps = support::sleepingOnCondition(flusher)) >= 0; });
	EXPECT_TRUE(waiting);
	if (waiting)
	{
		// Another thread's file, given now, is done at once: its folder is missing.
		testing::internal::CaptureStdout();
		EXPECT_FALSE(io::FileWriter::write(tmp / "missing/defaults.json", "later").wait());
		testing::internal::GetCapturedStdout();
		// That wakes the flush: it returns, or looks and sleeps again.
		EXPECT_TRUE(waitUntil([&] { return flushed || support::sleepingOnCondition(flusher) > sleeps; }));
		EXPECT_FALSE(level.done());
	}
	disk.release();
	flushing.join();
	EXPECT_TRUE(levelDone);
	EXPECT_TRUE(level.wait());
	EXPECT_EQ("level", readFile(tmp / "level.lua"));
}

// Files given one after the other, faster than an idle thread wakes, each get a thread: a
// thread woken for one file was still counted idle, and the next waited for that file's sync.
TEST(FileWriter, FilesGivenTogetherAreWrittenSideBySide)
{
	TempDir tmp;
	// Threads left idle by earlier writes.
	for (int i = 0; i < 3; ++i)
		io::FileWriter::write(tmp / ("warm" + std::to_string(i)), "warm");
	io::FileWriter::flush();
	constexpr int kFiles = 16;
	support::HeldFileSyncs disk;
	for (int i = 0; i < kFiles; ++i)
		io::FileWriter::write(tmp / ("file" + std::to_string(i)), "bytes");
	EXPECT_TRUE(disk.waitForSyncs(kFiles)) << disk.waiting() << " of " << kFiles << " files are being synced";
	disk.release();
	io::FileWriter::flush();
}

// Two copies of a game saving one file at once (the lock of their folder could not be taken):
// each save has a temporary file of its own, so none fails and no reader sees a torn file.
TEST(FileWriter, TwoProcessesSavingOneFileNeverTearIt)
{
	TempDir tmp;
	support::ScopedUserRoot root(tmp.path());
	// The writer thread of this process is running when the copies are forked.
	save("scores.lua", std::string(4096, '0'));
	io::FileWriter::flush();
	const int saves = 150;
	pid_t copies[2];
	for (int c = 0; c < 2; ++c)
	{
		copies[c] = fork();
		if (copies[c] == 0)
		{
			// The writer's lines name failed saves.
			if (!std::freopen((tmp / ("copy" + std::to_string(c) + ".log")).c_str(), "w", stdout))
				_exit(100);
			int failed = 0;
			for (int i = 0; i < saves; ++i)
			{
				// A whole version is one letter repeated; sizes differ so a mix shows.
				const char letter = static_cast<char>((c == 0 ? 'a' : 'A') + i % 26);
				const std::string version(4096 + 512 * c + i, letter);
				save("scores.lua", version);
				io::FileWriter::flush();
				std::string bytes;
				if (io::readFile(tmp / "scores.lua", bytes) != io::ReadStatus::Read || bytes.empty())
					++failed;
			}
			std::fflush(stdout);
			_exit(failed);
		}
	}
	int torn = 0;
	int alive = 2;
	int failed = 0;
	while (alive > 0)
	{
		const std::string bytes = readFile(tmp / "scores.lua");
		if (bytes.empty() || bytes.find_first_not_of(bytes[0]) != std::string::npos)
			++torn;
		int status = 0;
		const pid_t done = waitpid(-1, &status, WNOHANG);
		if (done > 0)
		{
			--alive;
			failed += WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
		}
		usleep(100);
	}
	EXPECT_EQ(0, failed);
	EXPECT_EQ(0, torn);
	for (const char* log : {"copy0.log", "copy1.log"})
		EXPECT_EQ("", readFile(tmp / log)) << log;
	const std::string last = readFile(tmp / "scores.lua");
	EXPECT_EQ(std::string::npos, last.find_first_not_of(last[0]));
	EXPECT_FALSE(fileExists(tmp / "scores.lua.tmp"));
}

// A save or state file that is a symbolic link (to a synced folder, say) stays one: the file it
// leads to gets the new version.
TEST(FileWriter, ALinkIsReplacedAtItsTarget)
{
	TempDir tmp;
	support::ScopedUserRoot root(tmp.path());
	mkdir((tmp / "real").c_str(), 0700);
	writeFile(tmp / "real/ledger.json", "old ledger");
	ASSERT_EQ(0, symlink("real/ledger.json", (tmp / "ledger.json").c_str()));
	ASSERT_EQ(0, symlink((tmp / "ledger.json").c_str(), (tmp / "chain.json").c_str()));
	ASSERT_EQ(0, symlink("real/new.lua", (tmp / "new.lua").c_str()));
	ASSERT_EQ(0, symlink("loop.json", (tmp / "loop.json").c_str()));

	EXPECT_TRUE(io::replaceFile(tmp / "ledger.json", "new ledger"));
	EXPECT_TRUE(isLink(tmp / "ledger.json"));
	EXPECT_EQ("new ledger", readFile(tmp / "real/ledger.json"));
	EXPECT_TRUE(io::replaceFile(tmp / "chain.json", "through two"));
	EXPECT_TRUE(isLink(tmp / "chain.json"));
	EXPECT_TRUE(isLink(tmp / "ledger.json"));
	EXPECT_EQ("through two", readFile(tmp / "real/ledger.json"));
	// A save through a link whose file is not there yet makes that file.
	save("new.lua", "saved");
	io::FileWriter::flush();
	EXPECT_TRUE(isLink(tmp / "new.lua"));
	EXPECT_EQ("saved", readFile(tmp / "real/new.lua"));

	testing::internal::CaptureStdout();
	EXPECT_FALSE(io::replaceFile(tmp / "loop.json", "x"));
	EXPECT_EQ("Failed to save " + (tmp / "loop.json") + " (open: Too many levels of symbolic links); the previous version stays\n",
		testing::internal::GetCapturedStdout());
	EXPECT_TRUE(isLink(tmp / "loop.json"));
}

// What a killed writer left is removed at the next start; what is not ours, or is still being
// written, stays.
TEST(FileWriter, StaleTemporariesOfKilledWritersAreRemoved)
{
	TempDir tmp;
	const struct
	{
		const char* name;
		bool removed;
	} files[] = {
		{"ledger.json.tmpAb3xYz", true},
		{"settings.lua.tmp", true},
		{"ledger.json", false},
		{"notes.tmp1", false},
		{"notes.tmpAb3xY", false},
		{"notes.tmpAb3_Yz", false},
		{".tmp", false},
		{"notes.txt", false},
	};
	for (const auto& f : files)
		writeFile(tmp / f.name, "x");
	// One a writer holds, and a link and a folder under our names.
	writeFile(tmp / "live.json.tmpQwErTy", "being written");
	const int live = open((tmp / "live.json.tmpQwErTy").c_str(), O_RDONLY);
	ASSERT_EQ(0, flock(live, LOCK_EX));
	ASSERT_EQ(0, symlink("ledger.json", (tmp / "link.json.tmpZZZZZZ").c_str()));
	mkdir((tmp / "folder.tmp").c_str(), 0700);
	mkdir((tmp / "sub").c_str(), 0700);
	writeFile(tmp / "sub/deeper.json.tmpAAAAAA", "x");

	testing::internal::CaptureStdout();
	EXPECT_EQ(2, io::removeStaleTemporaries(tmp.path()));
	EXPECT_EQ("Removed 2 temporary files left by interrupted saves in " + tmp.path() + "\n", testing::internal::GetCapturedStdout());
	for (const auto& f : files)
		EXPECT_EQ(!f.removed, fileExists(tmp / f.name)) << f.name;
	EXPECT_TRUE(fileExists(tmp / "live.json.tmpQwErTy"));
	EXPECT_TRUE(fileExists(tmp / "link.json.tmpZZZZZZ"));
	EXPECT_TRUE(fileExists(tmp / "folder.tmp"));
	EXPECT_TRUE(fileExists(tmp / "sub/deeper.json.tmpAAAAAA"));
	close(live);
	EXPECT_EQ(1, io::removeStaleTemporaries(tmp.path()));
	testing::internal::CaptureStdout();
	EXPECT_EQ(0, io::removeStaleTemporaries(tmp.path()));
	EXPECT_EQ(0, io::removeStaleTemporaries(tmp / "missing"));
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// A writer killed at any point leaves the old or the new version, and a temporary file that the
// next start removes.
TEST(FileWriter, AKilledWriterLeavesAWholeFile)
{
	TempDir tmp;
	const std::string path = tmp / "state.json";
	writeFile(path, std::string(100000, '0'));
	for (int round = 0; round < 40; ++round)
	{
		int pipe_[2];
		ASSERT_EQ(0, pipe(pipe_));
		const pid_t child = fork();
		if (child == 0)
		{
			close(pipe_[0]);
			for (int i = 1;; ++i)
			{
				io::FileWriter::write(path, std::string(100000 + i, static_cast<char>('a' + i % 26)));
				if (i == 2 && write(pipe_[1], "w", 1) != 1)
					_exit(1);
			}
		}
		close(pipe_[1]);
		char c;
		// Killed while it writes: the first version is queued, more keep coming.
		ASSERT_EQ(1, read(pipe_[0], &c, 1));
		usleep(static_cast<useconds_t>(round * 250));
		kill(child, SIGKILL);
		waitpid(child, nullptr, 0);
		close(pipe_[0]);
		const std::string bytes = readFile(path);
		ASSERT_GE(bytes.size(), 100000u) << round;
		ASSERT_EQ(std::string::npos, bytes.find_first_not_of(bytes[0])) << round;
		testing::internal::CaptureStdout();
		io::removeStaleTemporaries(tmp.path());
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(0, temporariesIn(tmp.path())) << round;
	}
}

// A collector hears of what its thread saved while it lived, nested ones too, and only that:
// an acknowledgement that waits on it waits for those files and no others.
TEST(FileWriter, ACollectorGathersTheChangesOfItsThreadWhileItLives)
{
	TempDir tmp;
	io::FileWriter::write(tmp / "before", "x");
	io::WriteCollector outer;
	io::FileWriter::write(tmp / "a", "a");
	{
		io::WriteCollector inner;
		io::FileWriter::remove(tmp / "b");
		std::thread([&] { io::FileWriter::write(tmp / "other-thread", "o"); }).join();
		EXPECT_EQ(1u, inner.tickets().size());
	}
	io::FileWriter::write(tmp / "c", "c");
	EXPECT_EQ(3u, outer.tickets().size());
	io::FileWriter::flush();
	EXPECT_TRUE(outer.done());
	EXPECT_TRUE(outer.written());
	{
		support::FailingFileSyncs failing;
		io::WriteCollector failed;
		io::FileWriter::write(tmp / "d", "d").wait();
		EXPECT_TRUE(failed.done());
		EXPECT_FALSE(failed.written());
	}
	io::WriteCollector none;
	EXPECT_TRUE(none.done() && none.written());
}

// A save that never reaches the writer is a failed change to the collectors all the same: a user
// file whose writing was cut short by an exception (the old file stays), or one refused outright.
TEST(FileWriter, ASaveThatNeverReachesTheWriterIsAFailedTicket)
{
	TempDir tmp;
	support::ScopedUserRoot root(tmp.path());
	writeFile(tmp / "kept.lua", "old");
	io::WriteCollector outer;
	{
		io::WriteCollector cut;
		try
		{
			io::AppDataOutputStream out("kept.lua");
			out.write("new", 3);
			throw std::runtime_error("cut short");
		}
		catch (const std::runtime_error&)
		{
		}
		ASSERT_EQ(1u, cut.tickets().size());
		EXPECT_TRUE(cut.done());
		EXPECT_FALSE(cut.written());
	}
	{
		io::WriteCollector refused;
		io::FileWriter::refused();
		EXPECT_TRUE(refused.done());
		EXPECT_FALSE(refused.written());
	}
	EXPECT_EQ(2u, outer.tickets().size());
	io::FileWriter::flush();
	EXPECT_EQ("old", readFile(tmp / "kept.lua"));
}
