// The user defaults are set from game frames (the rating prompt counts uses and events): a set
// returns at once and the file follows on the writer thread.
#include "PfTestSupport.h"
#include <support/SyncRecorder.h>
#include <io/FileWriter.h>
#include <pf/AppSettings.h>
#include <pf/UserDefaults.h>
#include <atomic>
#include <thread>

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
