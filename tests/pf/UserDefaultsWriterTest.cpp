// The user defaults are set from game frames (the rating prompt counts uses and events): a set
// returns at once and the file follows on the writer thread.
#include "PfTestSupport.h"
#include <support/SyncRecorder.h>
#include <support/ThreadSleeps.h>
#include <io/FileWriter.h>
#include <pf/AppSettings.h>
#include <pf/UserDefaults.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using pf::UserDefaults;

TEST_F(PfTest, UserDefaultsDoNotWaitForTheDisk)
{
	EXPECT_TRUE(UserDefaults::setNumber("uses", 1));
	io::FileWriter::flush();
	{
		support::HeldFileSyncs disk;
		EXPECT_TRUE(UserDefaults::setNumber("uses", 2));
		ASSERT_TRUE(disk.waitForSyncs(1));
		// The set returned while its file is still at the disk; more sets queue behind it.
		EXPECT_TRUE(UserDefaults::setString("version", "1.1"));
		EXPECT_TRUE(UserDefaults::setNumber("uses", 3));
		// Nor do the settings read in frames.
		EXPECT_TRUE(pf::AppSettings().isBoolean("uses"));
		EXPECT_EQ(1, disk.waiting());
		// The file on disk is older than the values: reading keeps the values.
		EXPECT_DOUBLE_EQ(3, UserDefaults::getNumber("uses"));
		EXPECT_EQ("1.1", UserDefaults::getString("version"));
		EXPECT_NE(std::string::npos, readFile(UserDefaults::path()).find("\"uses\":\t1"));
	}
	const std::string saved = readDisk(UserDefaults::path());
	EXPECT_NE(std::string::npos, saved.find("\"uses\":\t3")) << saved;
	EXPECT_NE(std::string::npos, saved.find("\"version\":\t\"1.1\"")) << saved;
	UserDefaults::synchronise();
	EXPECT_DOUBLE_EQ(3, UserDefaults::getNumber("uses"));
}

// synchronise() is where a game makes its defaults durable: when it returns, whatever was set
// before it is on disk, so a kill after it loses none of it.
TEST_F(PfTest, SynchroniseReturnsOnceTheDefaultsAreOnDisk)
{
	EXPECT_TRUE(UserDefaults::setNumber("uses", 1));
	io::FileWriter::flush();
	support::HeldFileSyncs disk;
	EXPECT_TRUE(UserDefaults::setNumber("uses", 2));
	ASSERT_TRUE(disk.waitForSyncs(1));
	// The disk answers once synchronise() is called.
	std::atomic<bool> calling(false);
	std::thread answer([&]() {
		while (!calling)
			std::this_thread::yield();
		disk.release();
	});
	calling = true;
	UserDefaults::synchronise();
	const std::string saved = readFile(UserDefaults::path());
	answer.join();
	EXPECT_NE(std::string::npos, saved.find("\"uses\":\t2")) << saved;
	EXPECT_DOUBLE_EQ(2, UserDefaults::getNumber("uses"));
}

// A thread that waits for the defaults to reach the disk (the rating prompt's counting thread
// does, at every start) leaves them to the frames meanwhile: their reads and sets do not wait
// for that disk.
TEST_F(PfTest, FramesDoNotWaitForAnotherThreadsSynchronise)
{
	EXPECT_TRUE(UserDefaults::setNumber("uses", 1));
	io::FileWriter::flush();
	support::HeldFileSyncs disk;
	EXPECT_TRUE(UserDefaults::setNumber("uses", 2));
	ASSERT_TRUE(disk.waitForSyncs(1));
	std::atomic<pid_t> counting(0);
	std::thread counter([&]() {
		counting = static_cast<pid_t>(syscall(SYS_gettid));
		UserDefaults::synchronise();
	});
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while ((counting == 0 || support::sleepingOnCondition(counting) < 0) && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	// The frame's calls, in a thread of their own so that a wait shows as a failure, not a hang.
	auto frame = std::async(std::launch::async, []() {
		const bool has = pf::AppSettings().isBoolean("uses") || UserDefaults::has("uses");
		const bool set = UserDefaults::setNumber("uses", 3);
		return has && set && UserDefaults::getNumber("uses") == 3;
	});
	// A hang guard only: the calls take microseconds when they do not wait.
	const bool returned = frame.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
	EXPECT_TRUE(returned) << "a frame's read of the defaults waited for another thread's synchronise()";
	disk.release();
	counter.join();
	EXPECT_TRUE(frame.get());
	UserDefaults::synchronise();
	EXPECT_NE(std::string::npos, readDisk(UserDefaults::path()).find("\"uses\":\t3"));
}
