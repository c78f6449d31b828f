/*
 * Tests the file layer: the bundle and user-data roots, input and output streams, whole-file
 * replacement with syncing, read statuses and size bounds, setting files aside, making folders,
 * the default user folder and the game's name. The FileStreams fixture makes a scratch folder
 * holding app, app/images and user. Scoped guards point the bundle root at app and the user root
 * at user, and put the earlier roots back in TearDown. Saves through AppDataOutputStream are
 * checked only after io::FileWriter::flush, and support::synced() collects the paths synced on the
 * way. Reads of FIFOs, devices, sockets and oversized files run io::readFile in a forked, bounded
 * child that reports over a pipe, so a read that hangs or never ends fails only its own case.
 */
#include <support/OddFiles.h>
#include <support/ProcessStatus.h>
#include <support/ScopedRoots.h>
#include <support/SyncRecorder.h>
#include <support/TempDir.h>
#include "TestStreams.h"
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/BundleInputStream.h>
#include <io/FileInputStream.h>
#include <io/FileOutputStream.h>
#include <io/FileWriter.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <io/detail/paths.h>
#include <lang/Exception.h>
#include <lang/throwError.h>
#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

using support::TempDir;
using support::writeFile;
using support::readFile;
using support::fileExists;

namespace
{
class FileStreams : public ::testing::Test
{
protected:
	// Constructed before SetUp runs, so its path is usable there, and declared before the guards,
	// so it is destroyed after them.
	TempDir tmp;

	// mkdir makes one level only, so app must exist before app/images; all folders exist before
	// the guards point the roots at them.
	void SetUp() override
	{
		mkdir((tmp / "app").c_str(), 0700);
		mkdir((tmp / "app/images").c_str(), 0700);
		mkdir((tmp / "user").c_str(), 0700);
		m_bundle.reset(new support::ScopedBundleRoot(tmp / "app"));
		m_user.reset(new support::ScopedUserRoot(tmp / "user"));
	}
	void TearDown() override
	{
		// User root first, then bundle root, the reverse of SetUp, so each guard restores what was
		// current when it was made.
		m_user.reset();
		m_bundle.reset();
	}

	// Held by pointer so the guards can be made in SetUp after the folders, and dropped in
	// TearDown.
	std::unique_ptr<support::ScopedBundleRoot> m_bundle;
	std::unique_ptr<support::ScopedUserRoot> m_user;
};

}

TEST_F(FileStreams, RootsStartAsCurrentFolder)
{
	// The path is kept as given, not made absolute, and the user root is left as the fixture set
	// it.
	io::detail::setBundlePath(".");
	EXPECT_EQ(".", io::detail::bundlePath());
	EXPECT_EQ(tmp / "user", io::detail::appdataPath());
}

TEST_F(FileStreams, BundleNameOpensUnderRootAndReads)
{
	writeFile(tmp / "app/images/a.png", "0123456789");
	// A leading slash still resolves under the bundle root, as toString shows.
	io::BundleInputStream in("/images/a.png");
	EXPECT_EQ(tmp / "app/images/a.png", in.toString());
	EXPECT_EQ(10, in.available());
	char buf[16] = {};
	EXPECT_EQ(3, in.read(buf, 3));
	EXPECT_EQ("012", std::string(buf, 3));
	// After 3 bytes read and 2 skipped, 5 of the 10 remain.
	EXPECT_EQ(2, in.skip(2));
	EXPECT_EQ(5, in.available());
	// Two before the end is offset 8, so a 16-byte read returns only "89" and the next read
	// returns 0.
	EXPECT_TRUE(in.seek(-2, io::InputStream::SEEK_END_));
	EXPECT_EQ(2, in.read(buf, 16));
	EXPECT_EQ("89", std::string(buf, 2));
	EXPECT_EQ(0, in.read(buf, 16));
	// Offset 1 from the start, then 1 more from there, leaves offset 2 with 8 bytes available.
	EXPECT_TRUE(in.seek(1, io::InputStream::SEEK_BEGIN));
	EXPECT_TRUE(in.seek(1, io::InputStream::SEEK_CURRENT));
	EXPECT_EQ(8, in.available());
	EXPECT_FALSE(in.seek(-100, io::InputStream::SEEK_BEGIN));

	writeFile(tmp / "user/save.lua", "x=1");
	// The user-data stream resolves a name without a leading slash under the user root.
	io::AppDataInputStream user("save.lua");
	EXPECT_EQ(tmp / "user/save.lua", user.toString());
	EXPECT_EQ(3, user.available());
}

TEST_F(FileStreams, OpenAndReadFailuresNameTheFile)
{
	// Each piece is 11 characters, so 19 of them make a 209-character name, longer than the 124
	// characters a message keeps.
	std::string name;
	while (name.size() < 200)
		name += "abcdefghij/";
	const std::string full = tmp.path() + "/" + name;
	// errno 2 is ENOENT; a long path is cut to "... " followed by its last 124 characters.
	EXPECT_EQ("Failed to open ... " + full.substr(full.size() - 124) + " with errno 2", iotest::messageOf([&] { io::FileInputStream in(full); }));
	EXPECT_EQ("Failed to open " + (tmp / "app/missing.png") + " with errno 2", iotest::messageOf([] { io::BundleInputStream in("missing.png"); }));
	// The two writing streams word failures differently, one with a comma before "with errno";
	// both exact texts are pinned.
	EXPECT_EQ("Failed to open " + (tmp / "no/x.bin") + " for writing with errno 2", iotest::messageOf([&] { io::FileOutputStream out(tmp / "no/x.bin"); }));
	EXPECT_EQ("Failed to open " + (tmp / "user/no/x.lua") + " for writing, with errno 2", iotest::messageOf([] { io::AppDataOutputStream out("no/x.lua"); }));

	// A folder is no file: refused at once, not read as a 2 GiB stream of nothing.
	EXPECT_EQ("Failed to open " + (tmp / "app") + " with errno 21", iotest::messageOf([&] { io::FileInputStream dir(tmp / "app"); }));
	// A trailing slash stays in the reported path, and an empty bundle name opens the bundle root
	// itself; both fail with errno 21, EISDIR.
	EXPECT_EQ("Failed to open " + (tmp / "app/images/") + " with errno 21", iotest::messageOf([] { io::BundleInputStream in("images/"); }));
	EXPECT_EQ("Failed to open " + (tmp / "app/") + " with errno 21", iotest::messageOf([] { io::BundleInputStream in(""); }));
}

TEST_F(FileStreams, FileOutputWritesWholeFile)
{
	{
		// The "./" segment is dropped from the stored path.
		io::FileOutputStream out(tmp / "./out.bin");
		EXPECT_EQ(tmp / "out.bin", out.toString());
		out.write("abc", 3);
		// A zero-length write is accepted and adds nothing.
		out.write("", 0);
		out.write("de", 2);
	}
	EXPECT_EQ("abcde", readFile(tmp / "out.bin"));
	// A fresh input stream's available() is the whole file size, 5 here.
	EXPECT_EQ(5, io::FileInputStream(tmp / "out.bin").available());
}

TEST_F(FileStreams, UserFileIsReplacedOnlyWhenComplete)
{
	writeFile(tmp / "user/settings.lua", "old");
	{
		io::AppDataOutputStream out("/settings.lua");
		EXPECT_EQ(tmp / "user/settings.lua", out.toString());
		out.write("new ", 4);
		out.write("version", 7);
		// Nothing reaches the real file while the stream is still open.
		EXPECT_EQ("old", readFile(tmp / "user/settings.lua"));
	}
	// The new text is expected only once flush has returned, not merely after the stream closed.
	io::FileWriter::flush();
	EXPECT_EQ("new version", readFile(tmp / "user/settings.lua"));
	// The temporary beside the file is gone once the replacement is done.
	EXPECT_FALSE(fileExists(tmp / "user/settings.lua.tmp"));
}

TEST_F(FileStreams, SavedUserFileAndItsFolderAreSynced)
{
	std::vector<std::string>& synced = support::synced();
	// Cleared so that only this save's syncs are counted.
	synced.clear();
	{
		io::AppDataOutputStream out("/settings.lua");
		out.write("x", 1);
	}
	io::FileWriter::flush();
	// Recorded paths are compared with the resolved folder, since the scratch path may pass
	// through links; realpath allocates its result, hence the free.
	char* real = realpath((tmp / "user").c_str(), nullptr);
	ASSERT_TRUE(real);
	const std::string folder = real;
	std::free(real);
	// The new file before the rename, under a name no other writer holds, then the folder that
	// holds the rename.
	ASSERT_EQ(2u, synced.size());
	// The temporary's name starts with settings.lua.tmp but must differ from it, so it carries a
	// suffix of its own.
	EXPECT_EQ(0u, synced[0].find(folder + "/settings.lua.tmp")) << synced[0];
	EXPECT_NE(folder + "/settings.lua.tmp", synced[0]);
	EXPECT_EQ(folder, synced[1]);
}

// A whole-file replacement: a new file under a name of its own, synced, renamed over the old
// one, then the folder synced. Names ending in ".tmp" are left to the user-file streams.
TEST_F(FileStreams, ReplacedFileAndItsFolderAreSyncedUnderAUniqueName)
{
	char* real = realpath((tmp / "user").c_str(), nullptr);
	ASSERT_TRUE(real);
	const std::string folder = real;
	std::free(real);
	writeFile(folder + "/state.json", "old");
	// A file already holding the plain .tmp name must come through the replacement untouched.
	writeFile(folder + "/state.json.tmp", "another writer's");
	std::vector<std::string>& synced = support::synced();
	synced.clear();
	// Stdout is captured to show that a successful replacement prints nothing.
	testing::internal::CaptureStdout();
	EXPECT_TRUE(io::replaceFile(folder + "/state.json", "new"));
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
	EXPECT_EQ("new", readFile(folder + "/state.json"));
	EXPECT_EQ("another writer's", readFile(folder + "/state.json.tmp"));
	ASSERT_EQ(2u, synced.size());
	EXPECT_EQ(0u, synced[0].find(folder + "/state.json.tmp")) << synced[0];
	EXPECT_NE(folder + "/state.json.tmp", synced[0]);
	// The unique temporary was renamed over the target, so its recorded path no longer exists.
	EXPECT_FALSE(fileExists(synced[0]));
	EXPECT_EQ(folder, synced[1]);

	// A failed step keeps the old version, removes the new one and says which step.
	testing::internal::CaptureStdout();
	{
		// Within this guard's scope syncs fail with an I/O error, so replaceFile returns false and
		// prints which step failed.
		support::FailingFileSyncs failing;
		EXPECT_FALSE(io::replaceFile(folder + "/state.json", "lost"));
	}
	EXPECT_EQ("Failed to save " + folder + "/state.json (fsync: Input/output error); the previous version stays\n",
		testing::internal::GetCapturedStdout());
	EXPECT_EQ("new", readFile(folder + "/state.json"));
	// The last path recorded for syncing, the failed temporary, has been removed.
	EXPECT_FALSE(fileExists(synced.back()));
	testing::internal::CaptureStdout();
	// With the parent folder missing the temporary cannot be opened, and the message names open
	// with its strerror text.
	EXPECT_FALSE(io::replaceFile(tmp / "user/missing/state.json", "x"));
	EXPECT_EQ("Failed to save " + (tmp / "user/missing/state.json") + " (open: No such file or directory); the previous version stays\n",
		testing::internal::GetCapturedStdout());
}

// A file the game cannot read is not a missing one: only "not there" may be written over.
TEST_F(FileStreams, ReadingTellsMissingFromUnreadable)
{
	writeFile(tmp / "user/state.json", "kept");
	writeFile(tmp / "user/empty.json", "");
	mkdir((tmp / "user/folder.json").c_str(), 0700);
	struct Case
	{
		std::string path;
		io::ReadStatus status;
		std::string bytes;
		std::string why;
	};
	// A missing parent folder still counts as missing, while a path through a regular file gets
	// ENOTDIR's text and is unreadable.
	const Case cases[] = {
		{tmp / "user/state.json", io::ReadStatus::Read, "kept", ""},
		{tmp / "user/empty.json", io::ReadStatus::Read, "", ""},
		{tmp / "user/none.json", io::ReadStatus::Missing, "", ""},
		{tmp / "user/nofolder/none.json", io::ReadStatus::Missing, "", ""},
		{tmp / "user/folder.json", io::ReadStatus::Unreadable, "", "a folder is in its place"},
		{tmp / "user/state.json/inner", io::ReadStatus::Unreadable, "", "Not a directory"},
	};
	for (const Case& c : cases)
	{
		// Prefilled so that a status other than Read can be seen to leave the output string as it
		// was.
		std::string bytes = "before";
		std::string why;
		EXPECT_EQ(c.status, io::readFile(c.path, bytes, &why)) << c.path;
		EXPECT_EQ(c.status == io::ReadStatus::Read ? c.bytes : "before", bytes) << c.path;
		EXPECT_EQ(c.why, why) << c.path;
	}
}

namespace
{
struct ChildRead
{
	// These defaults stand only when fault is set; otherwise the child's report overwrites status,
	// why and size.
	io::ReadStatus status = io::ReadStatus::Missing;
	std::string why;
	size_t size = 0;
	/** How the child ended, when it did not report (a wait for ever ends on the guard's SIGALRM). */
	std::string fault;
};

/** io::readFile in a bounded child (support::boundThisChild): a reader that waits or takes endless bytes fails this case alone. */
ChildRead readInChild(const std::string& path, const io::FileBound& bound)
{
	ChildRead result;
	int fds[2];
	// Without a pipe no child is started, and the fault says so.
	if (pipe(fds) != 0)
	{
		result.fault = "no pipe";
		return result;
	}
	const pid_t pid = fork();
	if (pid == 0)
	{
		close(fds[0]);
		support::boundThisChild();
		// Nothing may leave the child but its report: an exception would run the rest of the test here.
		try
		{
			std::string bytes;
			std::string why;
			const io::ReadStatus status = io::readFile(path, bytes, &why, bound);
			// The report is "<status> <size> <why>", e.g. the link case sends 14 as its size; why
			// may hold spaces, so it goes last and the parent takes all that follows the second
			// space.
			const std::string report = std::to_string(static_cast<int>(status)) + " " + std::to_string(bytes.size()) + " " + why;
			// _exit skips the process's exit handlers and the test framework's state; a short
			// write exits 1, which the parent records as a fault.
			_exit(write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
		}
		catch (const std::exception& e)
		{
			std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
			// Exit 2 marks an exception, apart from the exit 1 of a short write.
			_exit(2);
		}
	}
	// The parent drops its write end so that read sees end of file once the child exits; otherwise
	// the loop below would block.
	close(fds[1]);
	std::string report;
	char buffer[512];
	// Reads until end of file, retries a read cut short by a signal, and stops on any other error.
	for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;)
	{
		if (n > 0)
			report.append(buffer, static_cast<size_t>(n));
		else if (errno != EINTR)
			break;
	}
	close(fds[0]);
	int status = 0;
	// A failed fork also lands here without waiting, because pid < 0 short-circuits; a signal or a
	// nonzero exit is a fault and the report is not parsed.
	if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
	{
		result.fault = pid < 0 ? "no child" : WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status)) : "exit " + std::to_string(WEXITSTATUS(status));
		return result;
	}
	// Fields split at the first two spaces, so why keeps any further spaces.
	const size_t first = report.find(' ');
	const size_t second = report.find(' ', first + 1);
	result.status = static_cast<io::ReadStatus>(std::stoi(report.substr(0, first)));
	result.size = std::stoul(report.substr(first + 1, second - first - 1));
	result.why = report.substr(second + 1);
	return result;
}
}

// What may stand in a file's place is refused with its cause, at once and without filling the
// memory: a FIFO (a plain open waits for a writer), a device, a socket, a file larger than its
// kind may be; one that reads longer than it said (as /proc's do) stops one byte past its bound.
TEST_F(FileStreams, OnlyRegularFilesWithinTheirBoundAreRead)
{
	const std::string folder = tmp / "user";
	// ftruncate sets the size without writing data, so large sizes stay sparse.
	const auto sized = [&](const std::string& name, off_t size) {
		const std::string path = folder + "/" + name;
		const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
		EXPECT_TRUE(fd >= 0 && ftruncate(fd, size) == 0) << path;
		close(fd);
		return path;
	};
	// Each odd kind gets a path named after its enum value.
	const auto odd = [&](support::OddFile kind) { return folder + "/odd" + std::to_string(static_cast<int>(kind)); };
	for (const support::OddFile kind : support::kOddFiles)
		ASSERT_TRUE(support::makeOddFile(kind, odd(kind))) << support::oddFileName(kind);
	const std::string socketPath = folder + "/socket";
	const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	// Bound through the folder's descriptor: the scratch folder's own path may be longer than a socket's may be.
	const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/socket", dir);
	ASSERT_EQ(0, bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address)) << std::strerror(errno);
	// The descriptor is needed only while binding; the socket file stays in the folder.
	close(dir);
	// A /proc file reads longer than its stat size, so reading it runs past the 16-byte bound and
	// fails as growth.
	ASSERT_EQ(0, symlink("/proc/self/status", (folder + "/status").c_str()));
	writeFile(folder + "/linked-to", "through a link");
	// The link is followed and the regular file behind it is read: "through a link" is 14 bytes.
	ASSERT_EQ(0, symlink((folder + "/linked-to").c_str(), (folder + "/link").c_str()));

	// The second field names the kind of file in messages, "a test file" here; 1 << 20 is 1 MiB.
	const io::FileBound small{16, "test file"};
	const io::FileBound mebibyte{1 << 20, "test file"};
	struct Case
	{
		std::string path;
		io::FileBound bound;
		io::ReadStatus status;
		std::string why;
		size_t size;
	};
	// The same 8 GiB sparse file is refused against both the 64 MiB and the 8 MiB bounds; 3 << 19
	// = 1572864 prints as 1.5 MiB, (1 << 20) + 1 as 1048577 bytes, and a size equal to its bound,
	// 16 of 16, is read.
	const Case cases[] = {
		{odd(support::OddFile::Fifo), io::bounds::anyFile, io::ReadStatus::Unreadable, "is a FIFO, not a file", 0},
		{odd(support::OddFile::DevZero), io::bounds::anyFile, io::ReadStatus::Unreadable, "is a character device, not a file", 0},
		{socketPath, io::bounds::anyFile, io::ReadStatus::Unreadable, "is a socket, not a file", 0},
		{odd(support::OddFile::Sparse), io::bounds::anyFile, io::ReadStatus::Unreadable, "is 8 GiB, more than the 64 MiB a file may be", 0},
		{odd(support::OddFile::Sparse), io::bounds::stateFile, io::ReadStatus::Unreadable, "is 8 GiB, more than the 8 MiB a state file may be", 0},
		{sized("at-bound", 16), small, io::ReadStatus::Read, "", 16},
		{sized("past-bound", 17), small, io::ReadStatus::Unreadable, "is 17 bytes, more than the 16 bytes a test file may be", 0},
		{sized("half-past", 3 << 19), mebibyte, io::ReadStatus::Unreadable, "is 1.5 MiB, more than the 1 MiB a test file may be", 0},
		{sized("byte-past", (1 << 20) + 1), mebibyte, io::ReadStatus::Unreadable, "is 1048577 bytes, more than the 1 MiB a test file may be", 0},
		{folder + "/status", small, io::ReadStatus::Unreadable, "grew past the 16 bytes a test file may be while it was read", 0},
		{folder + "/link", small, io::ReadStatus::Read, "", 14},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.path);
		// Each case gets its own child; a fault fails the case and skips its other checks.
		const ChildRead read = readInChild(c.path, c.bound);
		EXPECT_EQ("", read.fault);
		if (!read.fault.empty())
			continue;
		EXPECT_EQ(c.status, read.status);
		EXPECT_EQ(c.why, read.why);
		EXPECT_EQ(c.size, read.size);
	}
	close(listener);
	// Nothing was taken for missing, nor changed.
	for (const support::OddFile kind : support::kOddFiles)
		EXPECT_TRUE(support::oddFileStays(kind, odd(kind))) << support::oddFileName(kind);
}

TEST_F(FileStreams, SetAsideNeverReplacesAnEarlierCopy)
{
	const std::string path = tmp / "user/ledger.json";
	writeFile(path, "one");
	// With false the file stays in place, and the first copy takes the plain .bad name.
	EXPECT_EQ(path + ".bad", io::setAside(path, false));
	EXPECT_EQ("one", readFile(path));
	writeFile(path, "two");
	// With true the file leaves its path; .bad is taken, so the next name is .bad.2.
	EXPECT_EQ(path + ".bad.2", io::setAside(path, true));
	EXPECT_FALSE(fileExists(path));
	// A .bad.3 made by someone else is skipped, not overwritten, so the next copy becomes .bad.4.
	writeFile(path + ".bad.3", "someone else's");
	writeFile(path, "four");
	EXPECT_EQ(path + ".bad.4", io::setAside(path, true));
	EXPECT_EQ("one", readFile(path + ".bad"));
	EXPECT_EQ("two", readFile(path + ".bad.2"));
	EXPECT_EQ("someone else's", readFile(path + ".bad.3"));
	EXPECT_EQ("four", readFile(path + ".bad.4"));

	// Nothing to set aside: nothing made, and the caller is told.
	EXPECT_EQ("", io::setAside(path, false));
	EXPECT_EQ("", io::setAside(path, true));
	EXPECT_FALSE(fileExists(path + ".bad.5"));
}

TEST_F(FileStreams, FoldersAreMadeWithTheirParents)
{
	// Missing parents are made too; a second call on the existing folder, with a trailing slash
	// and the default mode, succeeds.
	io::makeFolders(tmp / "made/a/b", 0750);
	io::makeFolders(tmp / "made/a/b/");
	struct stat st;
	ASSERT_EQ(0, stat((tmp / "made/a/b").c_str(), &st));
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// The user's umask still applies (a private 077 makes it 0700).
	// (Read from /proc: setting it to learn it would race other threads making files.)
	const unsigned mask = static_cast<unsigned>(std::stoul(support::processStatus("Umask"), nullptr, 8));
	// The mode is the requested bits less the umask: with umask 022, 0750 & ~022 stays 0750; with
	// 077 it becomes 0700.
	EXPECT_EQ(0750u & ~mask, st.st_mode & 0777);
	writeFile(tmp / "made/file", "");
	// A file in the middle of the path gives strerror's ENOTDIR text; a file at the target itself
	// gives the function's own lowercase message.
	EXPECT_EQ("Failed to create " + (tmp / "made/file/c") + ": Not a directory", iotest::messageOf([&] { io::makeFolders(tmp / "made/file/c"); }));
	EXPECT_EQ("Failed to create " + (tmp / "made/file") + ": not a directory", iotest::messageOf([&] { io::makeFolders(tmp / "made/file"); }));
}

TEST_F(FileStreams, FailedSaveKeepsPreviousFile)
{
	writeFile(tmp / "user/settings.lua", "old");
	testing::internal::CaptureStdout();
	{
		// The guard spans the flush as well, so the sync made while saving fails.
		support::FailingFileSyncs failing;
		{
			io::AppDataOutputStream out("settings.lua");
			out.write("new", 3);
		}
		io::FileWriter::flush();
	}
	// The message names the failing step and its error, and says the old version stays.
	EXPECT_EQ("Failed to save " + (tmp / "user/settings.lua") + " (fsync: Input/output error); the previous version stays\n",
		testing::internal::GetCapturedStdout());
	EXPECT_EQ("old", readFile(tmp / "user/settings.lua"));
	// The new version's file went with the failure.
	EXPECT_EQ(0, io::removeStaleTemporaries(tmp / "user"));
}

TEST_F(FileStreams, InterruptedWriterKeepsPreviousFile)
{
	writeFile(tmp / "user/level.lua", "complete");
	// The exception leaves the stream's scope while it holds unsaved data; the old text stays and
	// no .tmp file is left behind.
	EXPECT_EQ("source failed", iotest::messageOf([] {
		io::AppDataOutputStream out("level.lua");
		out.write("part", 4);
		lang::throwError(lang::Exception(lang::Format("source failed")));
	}));
	EXPECT_EQ("complete", readFile(tmp / "user/level.lua"));
	EXPECT_FALSE(fileExists(tmp / "user/level.lua.tmp"));

	// A stream destroyed during an unrelated exception that started before it still saves.
	try
	{
		throw 1;
	}
	catch (int)
	{
		// The int is already caught here, so leaving this handler destroys the stream with no
		// exception in flight, and the save goes ahead.
		io::AppDataOutputStream out("level.lua");
		out.write("again", 5);
	}
	io::FileWriter::flush();
	EXPECT_EQ("again", readFile(tmp / "user/level.lua"));
}

TEST_F(FileStreams, DefaultUserFolderIsCreated)
{
	const char* oldHome = std::getenv("HOME");
	const char* oldXdg = std::getenv("XDG_DATA_HOME");
	// Copied now, since the setenv calls below may invalidate the pointers getenv returned.
	const std::string home = oldHome ? oldHome : "";
	const std::string xdg = oldXdg ? oldXdg : "";

	// The trailing slash yields no doubled slash in the result, and the folder gets created.
	setenv("XDG_DATA_HOME", (tmp / "xdg/data/").c_str(), 1);
	EXPECT_EQ(tmp / "xdg/data/game", io::detail::defaultAppdataPath("game"));
	struct stat st;
	EXPECT_EQ(0, stat((tmp / "xdg/data/game").c_str(), &st));
	EXPECT_TRUE(S_ISDIR(st.st_mode));

	unsetenv("XDG_DATA_HOME");
	setenv("HOME", (tmp / "home").c_str(), 1);
	EXPECT_EQ(tmp / "home/.local/share/game", io::detail::defaultAppdataPath("game"));
	// A second call, with the folder already present, returns the same path.
	EXPECT_EQ(tmp / "home/.local/share/game", io::detail::defaultAppdataPath("game"));
	EXPECT_EQ(0, stat((tmp / "home/.local/share/game").c_str(), &st));

	writeFile(tmp / "file", "");
	// HOME pointing at a regular file leaves the folder impossible to create, which throws.
	setenv("HOME", (tmp / "file").c_str(), 1);
	EXPECT_THROW(io::detail::defaultAppdataPath("game"), io::IOException);

	// Each variable is restored, or unset again if it was not set before.
	oldHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
	oldXdg ? setenv("XDG_DATA_HOME", xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

// The game's name is its bundle folder's, whatever the user folder is called.
TEST(GameName, IsTheBundleFoldersName)
{
	// There is no fixture here, so the roots are saved and put back by hand at the end.
	const std::string bundle = io::detail::bundlePath(), user = io::detail::appdataPath();
	io::detail::setAppdataPath("/home/someone/user");
	char cwd[PATH_MAX];
	ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
	// The last component of the working folder; it is empty when that folder is the root, and then
	// "." falls back to "engine".
	const std::string here = std::string(cwd).substr(std::string(cwd).rfind('/') + 1);
	// Trailing slashes are ignored and only the last component counts; "/" and "" have no name and
	// give "engine".
	const struct
	{
		const char* bundle;
		std::string name;
	} cases[] = {{"/games/mygame", "mygame"}, {"/games/mygame//", "mygame"}, {"relative/starter", "starter"},
		{".", here.empty() ? "engine" : here}, {"/", "engine"}, {"", "engine"}};
	for (const auto& c : cases)
	{
		io::detail::setBundlePath(c.bundle);
		EXPECT_EQ(c.name, io::detail::gameName()) << c.bundle;
	}
	// The user folder's own name is "user", whatever the game name is.
	EXPECT_EQ("user", io::detail::appdataName());
	io::detail::setBundlePath(bundle);
	io::detail::setAppdataPath(user);
}

TEST(ScopedRoots, PutThePreviousRootsBack)
{
	// Saved to check that the outermost guards restore them.
	const std::string bundle = io::detail::bundlePath();
	const std::string user = io::detail::appdataPath();
	{
		support::ScopedBundleRoot a("/tmp/a");
		support::ScopedUserRoot u("/tmp/u");
		{
			// An inner guard shadows the outer one and hands back to it when it ends.
			support::ScopedBundleRoot b("/tmp/b");
			EXPECT_EQ("/tmp/b", io::detail::bundlePath());
		}
		EXPECT_EQ("/tmp/a", io::detail::bundlePath());
		EXPECT_EQ("/tmp/u", io::detail::appdataPath());
	}
	EXPECT_EQ(bundle, io::detail::bundlePath());
	EXPECT_EQ(user, io::detail::appdataPath());
}
