// The services' state on a real machine: files this user cannot read, a full or read-only disk,
// temporary files of a killed writer, two games on one account.
#include "PfChild.h"
#include "PfTestSupport.h"
#include <support/AnotherUser.h>
#include <support/OddFiles.h>
#include <support/SyncRecorder.h>
#include <support/Text.h>
#include <pf/Alert.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/Folders.h>
#include <pf/LocalNotifications.h>
#include <pf/UserDefaults.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <cjson/cJSON.h>
#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <fcntl.h>
#include <grp.h>
#include <functional>
#include <map>
#include <memory>
#include <csignal>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pf;

namespace
{
const char* kProducts[] = {"pack", "coins"};
const char* kProductCatalogue = R"({"products": [
	{"id": "coins", "title": "Coins", "price": "0,99", "consumable": true},
	{"id": "pack", "title": "Pack", "price": "1,99"}]})";

/**
 * Runs the child program with `args` (a start of the game, by default of the game this test is at)
 * with its standard output in `log`; the child's exit code (the mode's result).
 */
int inChild(const std::string& log, const std::vector<std::string>& args, bool asAnotherUser = false)
{
	return runPfChild(args, log, [asAnotherUser]() {
		// A user who cannot read root's 0600 files (the tests run as root, where permissions do not bite).
		return asAnotherUser && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(support::kAnotherGroup) != 0 || setuid(support::kAnotherUser) != 0) ? 91 : 0;
	});
}

/** A game that hears nothing: the test reads the files. */
struct Silent : CommerceListener
{
	void paymentFinished(const std::string&, PaymentStatus, Commerce::CommerceError) override {}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};

std::string ledgerWith(int pending)
{
	std::string text = "{\"nextTransaction\": " + std::to_string(pending + 1) + ", \"transactions\": [";
	for (int i = 1; i <= pending; ++i)
		text += std::string(i > 1 ? ", " : "") + "{\"id\": \"T" + std::to_string(i) +
			"\", \"product\": \"coins\", \"quantity\": 1, \"consumable\": true, \"state\": \"pending\", \"receipt\": \"{\\\"transaction\\\":\\\"T" +
			std::to_string(i) + "\\\"}\"}";
	return text + "]}";
}

std::string notificationsWith(int due)
{
	std::string text = "{\"notifications\": [";
	for (int i = 1; i <= due; ++i)
		text += std::string(i > 1 ? ", " : "") + "{\"eventName\": \"n" + std::to_string(i) + "\", \"fireTime\": " + std::to_string(1000 + i) + "}";
	return text + "]}";
}
}

class StateOnDiskTest : public PfTest
{
protected:
	void SetUp() override
	{
		PfTest::SetUp();
		writeFile(m_home / "bundle/store-catalogue.json", kProductCatalogue);
		Alert::setPresenter([](const std::string&, const std::string&, const std::vector<std::string>&) { return 0; });
	}
	void TearDown() override
	{
		Alert::setPresenter(nullptr);
		PfTest::TearDown();
		if (m_mounted)
			umount2(Folders::statePath().c_str(), MNT_DETACH);
	}

	bool m_mounted = false;
	/** The starts' disk when no tmpfs can be mounted (support::FullDisk in the child): pf_test_child's option. */
	std::vector<std::string> m_seam;

	/** One start of the game: the product list, then `polls` frames of answers and due notifications. */
	int play(const std::string& log, int polls = 5)
	{
		std::vector<std::string> args = m_seam;
		args.insert(args.end(), {io::detail::bundlePath(), "play", m_home / "heard.log", std::to_string(polls)});
		return inChild(log, args);
	}

	/** How often each purchase and notification was heard so far. */
	std::map<std::string, int> heard() const
	{
		std::map<std::string, int> count;
		const std::string text = readFile(m_home / "heard.log");
		size_t begin = 0;
		for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
			++count[text.substr(begin, end - begin)];
		return count;
	}

	/**
	 * A small tmpfs as the game's state folder, where this process may mount one (and
	 * PF_TEST_DISK_SEAM does not ask for the seam instead).
	 */
	bool mountSmallDisk()
	{
		makeFolder("state/bundle");
		m_mounted = geteuid() == 0 && !std::getenv("PF_TEST_DISK_SEAM") && mount("tmpfs", Folders::statePath().c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
		return m_mounted;
	}

	/** Fills the small disk but for about `room` bytes beside the end of each journal. */
	void fill(long room)
	{
		for (const char* name : {"store-ledger.json.journal", "notifications.json.journal"})
		{
			// No-op steps up to `room` bytes before a page ends: those bytes are all a full tmpfs still takes.
			const bool ledger = name[0] == 's';
			std::string pad;
			const long page = 4096;
			while (static_cast<long>(pad.size()) < page - room - 136)
				pad += ledger ? "{\"id\":\"T999999\",\"state\":\"pending\"}\n" : "{\"heard\":\"pad\",\"fireTime\":0}\n";
			std::string last = ledger ? "{\"id\":\"T999999\",\"state\":\"pending\",\"x\":\"\"}\n" : "{\"heard\":\"pad\",\"fireTime\":0,\"x\":\"\"}\n";
			last.insert(last.size() - 3, std::string(static_cast<size_t>(page - room - static_cast<long>(pad.size() + last.size())), 'x'));
			writeFile(statePath(name), pad + last);
		}
		const int fd = open(statePath("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		const std::string block(512, 'f');
		for (size_t size = block.size(); size > 0;)
		{
			if (::write(fd, block.data(), size) != static_cast<ssize_t>(size))
				size /= 2;
		}
		close(fd);
	}
};

// The state and settings files as root left them after a run with sudo (or a folder in a file's
// place): named with their cause, never written over, and the service runs without them: the store
// answers as unavailable rather than selling what the player owns again.
TEST_F(StateOnDiskTest, AFileTheGameCannotReadIsNamedAndLeftAsItIs)
{
	// What the start does: the store answers as unavailable, the notifications are neither heard
	// nor scheduled, and a setting changed in the run holds for the run and is not saved.
	struct Case
	{
		const char* file;
		const char* cause;
		const char* use;
	};
	const char* store = "store-unavailable";
	const char* notes = "notes-unavailable";
	const char* defaults = "defaults-unsaved";
	const Case cases[] = {
		{"state/bundle/store-ledger.json", "Permission denied", store},
		{"state/bundle/store-ledger.json.journal", "Permission denied", store},
		{"state/bundle/store-ledger.json", "a folder is in its place", store},
		{"state/bundle/notifications.json", "Permission denied", notes},
		{"state/bundle/notifications.json.journal", "a folder is in its place", notes},
		{"config/bundle/defaults.json", "Permission denied", defaults},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.file);
		std::system(("rm -rf '" + m_home.path() + "/state' '" + m_home.path() + "/config'").c_str());
		makeFolder("state/bundle");
		makeFolder("config/bundle");
		writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": 2, \"transactions\": [{\"id\": \"T1\", \"product\": \"pack\", \"state\": \"finished\"}]}");
		writeFile(statePath("notifications.json"), notificationsWith(1));
		writeFile(configPath("defaults.json"), "{\"sound\": true}");
		const std::string path = m_home / c.file;
		std::string before;
		const bool folder = std::string(c.cause) == "a folder is in its place";
		if (folder)
		{
			std::remove(path.c_str());
			makeFolder(c.file);
		}
		else
		{
			writeFile(path, readFile(path).empty() ? "{\"id\":\"T1\",\"state\":\"finished\"}\n" : readFile(path));
			before = readFile(path);
			// The player's own folders, with the one file root's alone.
			EXPECT_TRUE(support::makeUnreadableToThePlayer(m_home.path(), path));
		}
		const std::string log = m_home / "use.log";
		EXPECT_EQ(0, inChild(log, {io::detail::bundlePath(), c.use}, !folder));
		const std::string out = readFile(log);
		EXPECT_NE(out.find(path + " cannot be read (" + c.cause + ")"), std::string::npos) << out;
		if (!before.empty())
		{
			chmod(path.c_str(), 0600);
			EXPECT_EQ(readFile(path), before);
		}
		// Nothing else of the service was written over either.
		if (path != statePath("store-ledger.json") || !folder)
		{
			EXPECT_NE(readFile(statePath("store-ledger.json")).find("\"T1\""), std::string::npos);
		}
		EXPECT_FALSE(fileExists(statePath("store-ledger.json.bad")));
		support::giveBackToRoot(m_home.path());
	}
}

// A FIFO, a link to /dev/zero or a huge sparse file in a state file's place, or in the store
// catalogue's: the start neither waits for ever nor fills the memory; the file is named with its
// cause, left as it is, and the service runs without it as without any file it cannot read.
TEST_F(StateOnDiskTest, AFileThatIsNoPlainFileIsNamedAndLeftAsItIs)
{
	struct Case
	{
		std::string file;
		/** The start (pf_test_child's mode): the service refuses, or the store is empty. */
		const char* use;
		/** What follows the path in the line that names it. */
		const char* named;
	};
	const char* store = "store-refuses";
	const char* emptyStore = "store-empty";
	const char* notes = "notes-refuse";
	const char* earlierNotes = "earlier-notes";
	const char* defaults = "defaults-unsaved";
	const Case cases[] = {
		{"state/bundle/store-ledger.json", store, " cannot be read ("},
		{"state/bundle/store-ledger.json.journal", store, " cannot be read ("},
		{"state/bundle/notifications.json", notes, " cannot be read ("},
		{"state/bundle/notifications.json.journal", notes, " cannot be read ("},
		{"state/engine/notifications.json", earlierNotes, ", cannot be read ("},
		{"config/bundle/defaults.json", defaults, " cannot be read ("},
		{"bundle/store-catalogue.json", emptyStore, " cannot be read ("},
	};
	for (const Case& c : cases)
	{
		for (const support::OddFile kind : support::kOddFiles)
		{
			SCOPED_TRACE(c.file + " as " + support::oddFileName(kind));
			std::system(("rm -rf '" + m_home.path() + "/state' '" + m_home.path() + "/config'").c_str());
			makeFolder("state/bundle");
			makeFolder("config/bundle");
			writeFile(statePath("store-ledger.json"), "{\"nextTransaction\": 2, \"transactions\": [{\"id\": \"T1\", \"product\": \"pack\", \"state\": \"finished\"}]}");
			writeFile(configPath("defaults.json"), "{\"sound\": true}");
			if (c.file.compare(0, 13, "state/engine/") == 0)
				makeFolder("state/engine");
			else
				writeFile(statePath("notifications.json"), notificationsWith(1));
			const std::string path = m_home / c.file;
			std::remove(path.c_str());
			ASSERT_TRUE(support::makeOddFile(kind, path));
			const std::string log = m_home / "use.log";
			const int code = inChild(log, {"--bounded", io::detail::bundlePath(), c.use});
			const std::string out = readFile(log);
			EXPECT_EQ(0, code) << out;
			EXPECT_NE(out.find(path + c.named + support::oddFileCause(kind)), std::string::npos) << out;
			EXPECT_TRUE(support::oddFileStays(kind, path));
			if (path != statePath("store-ledger.json"))
			{
				EXPECT_NE(readFile(statePath("store-ledger.json")).find("\"T1\""), std::string::npos);
			}
			EXPECT_FALSE(fileExists(path + ".bad"));
			EXPECT_FALSE(fileExists(statePath("notifications.json")) && c.file.compare(0, 13, "state/engine/") == 0);
			std::remove(path.c_str());
		}
	}
	writeFile(m_home / "bundle/store-catalogue.json", kProductCatalogue);
}

// With the state folder full or read-only, nothing is handed to the game, since nothing of it could
// be recorded: the store and the notifications say so once, and try again at later frames. Once
// the folder takes writes again each purchase and notification arrives once, and the run after
// hears none again.
TEST_F(StateOnDiskTest, AFullOrReadOnlyDiskDeliversNothingThenEachOnce)
{
	const bool tmpfs = mountSmallDisk();
	std::printf("state folder: %s\n", tmpfs ? "a 64 KiB tmpfs" : "failing writes (no tmpfs can be mounted here)");
	const int kPending = 20;
	for (const bool readOnly : {false, true})
	{
		SCOPED_TRACE(readOnly ? "read-only" : "full");
		std::system(("rm -rf '" + Folders::statePath() + "'/* '" + m_home.path() + "/heard.log'").c_str());
		writeFile(statePath("store-ledger.json"), ledgerWith(kPending));
		writeFile(statePath("notifications.json"), notificationsWith(kPending));
		if (tmpfs && readOnly)
		{
			ASSERT_EQ(0, mount(nullptr, Folders::statePath().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
		}
		else if (tmpfs)
			fill(0);
		else
			m_seam = {"--full-disk", Folders::statePath(), "0", readOnly ? "ro" : "rw"};
		// Every start while the disk cannot take a step: nothing is heard, and each file says why once.
		for (int run = 1; run <= 3; ++run)
		{
			const std::string log = m_home / ("blocked" + std::to_string(run) + ".log");
			ASSERT_EQ(0, play(log, 10));
			const std::string out = readFile(log);
			EXPECT_EQ(1, support::countOf(out, "store-ledger.json: a step cannot be written")) << out;
			EXPECT_EQ(1, support::countOf(out, "notifications.json: a step cannot be written")) << out;
		}
		EXPECT_TRUE(heard().empty());
		m_seam.clear();
		if (tmpfs && readOnly)
		{
			ASSERT_EQ(0, mount(nullptr, Folders::statePath().c_str(), nullptr, MS_REMOUNT, nullptr));
		}
		std::remove(statePath("filler").c_str());
		ASSERT_EQ(0, play(m_home / "free.log", 10));
		ASSERT_EQ(0, play(m_home / "after.log", 10));
		const std::map<std::string, int> count = heard();
		int purchases = 0, notifications = 0, repeats = 0;
		for (const auto& entry : count)
		{
			(entry.first[0] == 'P' ? purchases : notifications) += 1;
			repeats += entry.second - 1;
		}
		std::printf("%s state folder: 3 starts heard nothing; then %d of %d purchases and %d of %d notifications heard, %d twice\n",
			readOnly ? "read-only" : "full", purchases, kPending, notifications, kPending, repeats);
		EXPECT_EQ(kPending, purchases);
		EXPECT_EQ(kPending, notifications);
		EXPECT_EQ(0, repeats);
	}
}

// A disk that fills up between a delivery's first step and the one after the game heard it: the
// room for the second is kept with the first, so however little room is left, no run delivers what
// the next one delivers again.
TEST_F(StateOnDiskTest, ADiskFillingUpDuringADeliveryNeverMakesTheGameHearItTwice)
{
	const bool tmpfs = mountSmallDisk();
	int deliveredFirst = 0, deliveredLater = 0, twice = 0;
	for (long room = 0; room <= 120; room += 4)
	{
		SCOPED_TRACE(room);
		std::system(("rm -rf '" + Folders::statePath() + "'/* '" + m_home.path() + "/heard.log'").c_str());
		writeFile(statePath("store-ledger.json"), ledgerWith(1));
		writeFile(statePath("notifications.json"), notificationsWith(1));
		if (tmpfs)
			fill(room);
		else
			m_seam = {"--full-disk", Folders::statePath(), std::to_string(room), "rw"};
		ASSERT_EQ(0, play(m_home / "first.log"));
		const size_t first = heard().size();
		m_seam.clear();
		std::remove(statePath("filler").c_str());
		ASSERT_EQ(0, play(m_home / "later.log"));
		const std::map<std::string, int> count = heard();
		deliveredFirst += static_cast<int>(first);
		deliveredLater += static_cast<int>(count.size() - first);
		for (const auto& entry : count)
			twice += entry.second > 1;
		EXPECT_EQ(count, (std::map<std::string, int>{{"N n1", 1}, {"P T1", 1}}));
	}
	std::printf("31 amounts of room left: %d deliveries in the run on the full disk, %d in the next, %d heard twice\n", deliveredFirst, deliveredLater,
		twice);
}

// A writer killed before its rename leaves its unique temporary file beside the state file: the
// next start removes those of its own files, and nothing else. One a live writer holds (another
// copy, where the lock could not be taken) stays.
TEST_F(StateOnDiskTest, TemporaryFilesOfAKilledWriterGoAtTheNextStart)
{
	makeFolder("state/bundle");
	makeFolder("config/bundle");
	const std::string left[] = {statePath("store-ledger.json.tmpAb12Cd"), statePath("notifications.json.tmp0x9ZZz"),
		configPath("defaults.json.tmpQQQQQQ")};
	const std::string kept[] = {statePath("store-ledger.json.tmp"), statePath("store-ledger.json.tmpAb12Cd.mine"), statePath("other.json.tmpAb12Cd"),
		statePath("store-ledger.json.bad"), statePath("notifications.json.tmpL1v3Wr")};
	for (const std::string& path : left)
		writeFile(path, "{\"half");
	for (const std::string& path : kept)
		writeFile(path, "keep");
	const int live = open(statePath("notifications.json.tmpL1v3Wr").c_str(), O_RDONLY);
	ASSERT_EQ(0, flock(live, LOCK_EX));
	{
		Silent game;
		Commerce store(2, kProducts, &game);
	}
	LocalNotifications::pending();
	UserDefaults::getBoolean("sound");
	for (const std::string& path : left)
		EXPECT_FALSE(fileExists(path)) << path;
	for (const std::string& path : kept)
		EXPECT_EQ(readFile(path), "keep") << path;
	close(live);
}

// Each game keeps its state, settings and saves under its own name (its folder's); the state and
// settings that earlier versions kept for every game in one place are taken by the first game to
// start and moved aside; the saves are copied to each game that has none of its own yet.
TEST_F(StateOnDiskTest, EachGameHasItsOwnStateAndTakesACopyOfTheSharedOne)
{
	makeFolder("state/engine");
	makeFolder("config/engine");
	makeFolder("data/engine/levels");
	const std::string shared[][2] = {{"state/engine/store-ledger.json", ledgerWith(2)},
		{"state/engine/store-ledger.json.journal", "{\"id\":\"T1\",\"state\":\"finished\"}\n"}, {"state/engine/notifications.json", notificationsWith(1)},
		{"config/engine/defaults.json", "{\"sound\": false}"}, {"data/engine/save.lua", "best = 9999"}, {"data/engine/levels/1.dat", "one"}};
	for (const auto& file : shared)
		writeFile(m_home / file[0], file[1]);
	for (const char* game : {"first", "second"})
	{
		SCOPED_TRACE(game);
		makeFolder(game);
		writeFile(m_home / game + "/store-catalogue.json", kProductCatalogue);
		io::detail::setBundlePath(m_home / game);
		EXPECT_EQ(Folders::statePath(), m_home / "state/" + game);
		EXPECT_EQ(Folders::configPath(), m_home / "config/" + game);
		EXPECT_EQ(Folders::user(), m_home / "data/" + game);
		Folders::takeEarlierState();
		for (const auto& file : shared)
		{
			const std::string own = m_home / (file[0].substr(0, file[0].find('/') + 1) + game + file[0].substr(file[0].find("/engine") + 7));
			const bool save = file[0].compare(0, 5, "data/") == 0;
			if (save || game == std::string("first"))
				EXPECT_EQ(readFile(own), file[1]) << own;
			else
				EXPECT_FALSE(fileExists(own)) << own;
			if (save)
				EXPECT_EQ(readFile(m_home / file[0]), file[1]);
			else
			{
				EXPECT_FALSE(fileExists(m_home / file[0])) << file[0];
				const std::string journal = ".json.journal";
				const bool isJournal = file[0].size() > journal.size() && file[0].compare(file[0].size() - journal.size(), journal.size(), journal) == 0;
				const std::string aside = isJournal ? file[0].substr(0, file[0].size() - 8) + ".taken-by-first.journal" : file[0] + ".taken-by-first";
				EXPECT_EQ(readFile(m_home / aside), file[1]) << aside;
			}
		}
	}
	// Taken once: what the game wrote since is its own.
	writeFile(m_home / "state/first/store-ledger.json", ledgerWith(0));
	std::remove((m_home / "state/first/store-ledger.json.journal").c_str());
	writeFile(m_home / "data/first/save.lua", "best = 1");
	io::detail::setBundlePath(m_home / "first");
	Folders::user();
	Folders::takeEarlierState();
	EXPECT_EQ(readFile(m_home / "state/first/store-ledger.json"), ledgerWith(0));
	EXPECT_FALSE(fileExists(m_home / "state/first/store-ledger.json.journal"));
	EXPECT_EQ(readFile(m_home / "data/first/save.lua"), "best = 1");
	// A shared file that cannot be read is not missing: the game's own is not made in this run.
	io::detail::setBundlePath(m_home / "third");
	std::remove((m_home / "state/engine/notifications.json").c_str());
	makeFolder("state/engine/notifications.json");
	testing::internal::CaptureStdout();
	Folders::takeEarlierState();
	LocalNotifications n;
	EXPECT_FALSE(n.addNotificationAfter("x", 5, ""));
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_NE(log.find("state/engine/notifications.json, cannot be read"), std::string::npos) << log;
	EXPECT_FALSE(fileExists(m_home / "state/third/notifications.json"));
}

// The saves of earlier versions as a run with sudo left them: one the player cannot read. A copy
// without it would start the game's own folder empty and never take the saves again, so until a
// copy is whole each start uses the shared folder itself (where an unreadable save is named and
// never saved over) and says which file held the copy back.
TEST_F(StateOnDiskTest, SavesOfEarlierVersionsAreTakenOnlyAsAWholeCopy)
{
	makeFolder("data/engine/levels");
	makeFolder("game");
	writeFile(m_home / "data/engine/save.lua", "best = 9999");
	writeFile(m_home / "data/engine/levels/1.dat", "one");
	const std::string locked = m_home / "data/engine/levels/1.dat";
	EXPECT_TRUE(support::makeUnreadableToThePlayer(m_home.path(), locked));
	const std::string log = m_home / "user.log";
	auto start = [&]() {
		return inChild(log, {m_home / "game", "user-folder"}, true);
	};
	for (int run = 1; run <= 2; ++run)
	{
		SCOPED_TRACE(run);
		EXPECT_EQ(0, start());
		const std::string out = readFile(log);
		EXPECT_NE(out.find("user folder " + m_home / "data/engine\n"), std::string::npos) << out;
		EXPECT_NE(out.find(locked + ": Permission denied"), std::string::npos) << out;
		EXPECT_NE(out.find("the next start tries the copy again"), std::string::npos) << out;
		EXPECT_FALSE(fileExists(m_home / "data/game"));
		EXPECT_EQ(std::system(("ls -a '" + m_home.path() + "/data' | grep -q copy").c_str()) == 0, false) << "a half copy was left";
	}
	// Once it can be read the copy is whole, and the game has its own folder from then on.
	chmod(locked.c_str(), 0644);
	EXPECT_EQ(0, start());
	const std::string out = readFile(log);
	EXPECT_NE(out.find("user folder " + m_home / "data/game\n"), std::string::npos) << out;
	EXPECT_EQ(readFile(m_home / "data/game/save.lua"), "best = 9999");
	EXPECT_EQ(readFile(m_home / "data/game/levels/1.dat"), "one");
	EXPECT_EQ(readFile(m_home / "data/engine/save.lua"), "best = 9999");
	support::giveBackToRoot(m_home.path());
}

// Earlier versions' web pages kept their data in the folder their saves shared: that is no save.
// A shared folder holding nothing else gives a new game nothing to take (and no line saying it
// did); saves beside it are taken without it.
TEST_F(StateOnDiskTest, TheWebPagesDataIsNotTakenForEarlierSaves)
{
	for (const char* folder : {"data/engine/storage/origin", "data/engine/mediakeys/v1", "first", "second"})
		makeFolder(folder);
	const char* web[] = {"storage/salt", "storage/origin/LocalStorage.sqlite3", "mediakeys/v1/salt", "hsts-storage.sqlite",
		"hsts-storage.sqlite-wal"};
	for (const char* file : web)
		writeFile(m_home / "data/engine/" + file, "web");
	io::detail::setBundlePath(m_home / "first");
	testing::internal::CaptureStdout();
	EXPECT_EQ(Folders::user(), m_home / "data/first");
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_EQ(log.find("earlier versions"), std::string::npos) << log;
	// Beside saves: the saves are copied, the web data is left where it is.
	makeFolder("data/engine/levels");
	writeFile(m_home / "data/engine/save.lua", "best = 9999");
	writeFile(m_home / "data/engine/levels/1.dat", "one");
	io::detail::setBundlePath(m_home / "second");
	EXPECT_EQ(Folders::user(), m_home / "data/second");
	EXPECT_EQ(readFile(m_home / "data/second/save.lua"), "best = 9999");
	EXPECT_EQ(readFile(m_home / "data/second/levels/1.dat"), "one");
	for (const char* game : {"first", "second"})
	{
		for (const char* entry : {"storage", "mediakeys", "hsts-storage.sqlite", "hsts-storage.sqlite-wal"})
			EXPECT_FALSE(fileExists(m_home / ("data/" + std::string(game) + "/" + entry))) << game << ": " << entry;
	}
	for (const char* file : web)
		EXPECT_EQ(readFile(m_home / "data/engine/" + file), "web") << file;
}

namespace
{
/** A ledger entry as the store writes it, with the receipt naming its transaction. */
std::string entry(const std::string& id, const std::string& product)
{
	return "{\"id\": \"" + id + "\", \"product\": \"" + product + "\", \"quantity\": 1, \"consumable\": " + (product == "pack" ? "false" : "true") +
		", \"state\": \"pending\", \"receipt\": \"{\\\"transaction\\\":\\\"" + id + "\\\"}\"}";
}

// Earlier versions' ledger: purchases of coins and of a pack (sold by the games under test) and of
// gems (sold by another game); the journal holds a purchase whole and a step of the gems.
const std::string kSharedLedger = "{\"nextTransaction\": 4, \"transactions\": [" + entry("T1", "coins") + ", " + entry("T2", "pack") + ", " +
	entry("T3", "gems") + "]}";
const std::string kSharedJournal = entry("T4", "coins") + "\n{\"id\": \"T3\", \"state\": \"delivering\"}\n";

/** The transactions a ledger file and its journal hold, as the store reads them (none for a missing file). */
std::vector<std::string> transactions(const std::string& path)
{
	std::vector<std::string> ids;
	std::string text;
	if (io::readFile(path, text) != io::ReadStatus::Read)
		return ids;
	cJSON* root = cJSON_Parse(text.c_str());
	const cJSON* next = cJSON_GetObjectItemCaseSensitive(root, "nextTransaction");
	const int fileNext = cJSON_IsNumber(next) ? next->valueint : 1;
	const cJSON* item = nullptr;
	cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "transactions"))
		ids.push_back(cJSON_GetObjectItemCaseSensitive(item, "id")->valuestring);
	cJSON_Delete(root);
	const std::string journal = readFile(path + ".journal");
	for (size_t begin = 0, end; (end = journal.find('\n', begin)) != std::string::npos; begin = end + 1)
	{
		cJSON* line = cJSON_Parse(journal.substr(begin, end - begin).c_str());
		const char* id = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(line, "id"));
		if (cJSON_GetObjectItemCaseSensitive(line, "product") && std::atoi(id + 1) >= fileNext && std::find(ids.begin(), ids.end(), id) == ids.end())
			ids.push_back(id);
		cJSON_Delete(line);
	}
	return ids;
}
}

// What earlier versions shared is taken once: each purchase by the first game that sells it, the
// notifications by the first game to start; another game's purchase stays in the shared ledger,
// and what was taken is moved aside under the taker's name, whole.
TEST_F(StateOnDiskTest, TheSharedStateIsTakenOnceAndOtherGamesPurchasesStay)
{
	makeFolder("state/engine");
	writeFile(m_home / "state/engine/store-ledger.json", kSharedLedger);
	writeFile(m_home / "state/engine/store-ledger.json.journal", kSharedJournal);
	writeFile(m_home / "state/engine/notifications.json", notificationsWith(2));
	const std::string catalogues[][2] = {{"first", R"({"products": [{"id": "coins", "title": "Coins", "price": "0,99", "consumable": true}]})"},
		{"second", R"({"products": [{"id": "pack", "title": "Pack", "price": "1,99"}]})"}, {"third", kProductCatalogue}};
	for (const auto& game : catalogues)
	{
		SCOPED_TRACE(game[0]);
		makeFolder(game[0]);
		writeFile(m_home / game[0] + "/store-catalogue.json", game[1]);
		io::detail::setBundlePath(m_home / game[0]);
		Folders::takeEarlierState();
		EXPECT_EQ(0, play(m_home / "play.log"));
	}
	const std::map<std::string, int> expected = {{"P T1", 1}, {"P T2", 1}, {"P T4", 1}, {"N n1", 1}, {"N n2", 1}};
	EXPECT_EQ(heard(), expected);
	EXPECT_EQ(transactions(m_home / "state/engine/store-ledger.json"), std::vector<std::string>{"T3"});
	EXPECT_EQ(readFile(m_home / "state/engine/store-ledger.json.taken-by-first"), kSharedLedger);
	EXPECT_EQ(readFile(m_home / "state/engine/store-ledger.json.taken-by-first.journal"), kSharedJournal);
	EXPECT_EQ(transactions(m_home / "state/engine/store-ledger.json.taken-by-second"), (std::vector<std::string>{"T2", "T3"}));
	EXPECT_EQ(readFile(m_home / "state/engine/notifications.json.taken-by-first"), notificationsWith(2));
	EXPECT_FALSE(fileExists(m_home / "state/engine/notifications.json"));
	EXPECT_FALSE(fileExists(m_home / "state/engine/store-ledger.json.taken-by-third"));
	// The game that sells the gems takes the last of it, with the step the journal kept.
	makeFolder("fourth");
	writeFile(m_home / "fourth/store-catalogue.json", R"({"products": [{"id": "gems", "title": "Gems", "price": "0,99", "consumable": true}]})");
	io::detail::setBundlePath(m_home / "fourth");
	Folders::takeEarlierState();
	EXPECT_FALSE(fileExists(m_home / "state/engine/store-ledger.json"));
	EXPECT_EQ(transactions(m_home / "state/fourth/store-ledger.json"), std::vector<std::string>{"T3"});
	EXPECT_NE(readFile(m_home / "state/fourth/store-ledger.json.journal").find("\"T3\", \"state\": \"delivering\""), std::string::npos);
}

// A start killed at any point of its taking, and then another game that sells the same products
// started before it: the next starts lose no purchase or notification, and none is taken twice.
TEST_F(StateOnDiskTest, AStartKilledWhileTakingTheSharedStateLosesAndDoublesNothing)
{
	for (const char* game : {"first", "second"})
	{
		makeFolder(game);
		writeFile(m_home / game + "/store-catalogue.json", kProductCatalogue);
	}
	auto reset = [&]() {
		std::system(("rm -rf '" + m_home.path() + "/state' '" + m_home.path() + "/config'").c_str());
		makeFolder("state/engine");
		makeFolder("config/engine");
		writeFile(m_home / "state/engine/store-ledger.json", kSharedLedger);
		writeFile(m_home / "state/engine/store-ledger.json.journal", kSharedJournal);
		writeFile(m_home / "state/engine/notifications.json", notificationsWith(1));
		writeFile(m_home / "config/engine/defaults.json", "{\"sound\": false}");
	};
	auto take = [&](const char* game) {
		return inChild(m_home / "take.log", {m_home / game, "take-earlier"});
	};
	// One taking by the first game, killed `after` seconds into it (never with a negative delay); how long it took.
	auto takeKilled = [&](double after) {
		int ready[2];
		EXPECT_EQ(0, pipe(ready));
		// It says "S" as its taking begins.
		const pid_t pid = startPfChild({m_home / "first", "take-earlier", std::to_string(ready[1])}, m_home / "killed.log");
		close(ready[1]);
		char mark = 0;
		EXPECT_EQ(1, read(ready[0], &mark, 1));
		const auto begin = std::chrono::steady_clock::now();
		if (after >= 0)
		{
			std::this_thread::sleep_for(std::chrono::duration<double>(after));
			kill(pid, SIGKILL);
		}
		waitpid(pid, nullptr, 0);
		close(ready[0]);
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
	};
	std::vector<double> runs;
	for (int i = 0; i < 5; ++i)
	{
		reset();
		runs.push_back(takeKilled(-1));
	}
	std::sort(runs.begin(), runs.end());
	std::mt19937 random(20261215);
	std::uniform_real_distribution<double> when(0, runs[2]);
	// The count bounds the loop (50 kills take some 15 s here); the clock only guards against a hang.
	const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(200);
	for (int kill = 0; kill < 50 && std::chrono::steady_clock::now() < guard; ++kill)
	{
		reset();
		takeKilled(when(random));
		ASSERT_EQ(0, take("second"));
		ASSERT_EQ(0, take("first"));
		std::map<std::string, int> held;
		for (const char* game : {"first", "second"})
		{
			for (const std::string& id : transactions(m_home / "state/" + game + "/store-ledger.json"))
				++held[id];
			held["n1"] += readFile(m_home / "state/" + game + "/notifications.json").find("\"n1\"") != std::string::npos;
			held["defaults"] += fileExists(m_home / "config/" + game + "/defaults.json");
		}
		const std::map<std::string, int> once = {{"T1", 1}, {"T2", 1}, {"T4", 1}, {"n1", 1}, {"defaults", 1}};
		ASSERT_EQ(held, once) << "kill " << kill << "\n" << readFile(m_home / "killed.log");
		ASSERT_EQ(transactions(m_home / "state/engine/store-ledger.json"), std::vector<std::string>{"T3"}) << "kill " << kill;
		ASSERT_FALSE(fileExists(m_home / "state/engine/notifications.json")) << "kill " << kill;
	}
}

// A game whose folder is named "engine" keeps its files apart from the folders earlier versions
// shared between every game, and takes what is there like any other game.
TEST_F(StateOnDiskTest, AGameNamedEngineKeepsItsFoldersApartFromTheSharedOnes)
{
	makeFolder("engine");
	makeFolder("state/engine");
	makeFolder("data/engine");
	writeFile(m_home / "state/engine/notifications.json", notificationsWith(1));
	writeFile(m_home / "data/engine/save.lua", "best = 9999");
	io::detail::setBundlePath(m_home / "engine");
	EXPECT_EQ(Folders::statePath(), m_home / "state/engine-game");
	EXPECT_EQ(Folders::configPath(), m_home / "config/engine-game");
	EXPECT_EQ(Folders::user(), m_home / "data/engine-game");
	Folders::takeEarlierState();
	{
		LocalNotifications n;
		EXPECT_TRUE(n.addNotificationAfter("later", 5, ""));
	}
	UserDefaults::setBoolean("sound", true);
	UserDefaults::synchronise();
	EXPECT_EQ(readDisk(m_home / "data/engine-game/save.lua"), "best = 9999");
	EXPECT_NE(readFile(m_home / "state/engine-game/notifications.json").find("\"n1\""), std::string::npos);
	EXPECT_NE(readFile(m_home / "state/engine-game/notifications.json").find("\"later\""), std::string::npos);
	EXPECT_EQ(readFile(m_home / "state/engine/notifications.json.taken-by-engine-game"), notificationsWith(1));
	EXPECT_FALSE(fileExists(m_home / "state/engine/notifications.json"));
	EXPECT_FALSE(fileExists(m_home / "config/engine/defaults.json"));
	EXPECT_TRUE(fileExists(m_home / "config/engine-game/defaults.json"));
}

// A game that declares an identifier keeps its state, settings and saves under it, wherever its
// folder is; the first time, it takes what it kept under its folder's name (marked there, not
// removed), and a taking cut short is finished by the next start.
TEST_F(StateOnDiskTest, AGameThatDeclaresAnIdentifierKeepsWhatItHadUnderItsFolderName)
{
	const std::string named[][2] = {{"state/demo/store-ledger.json", ledgerWith(1)}, {"state/demo/notifications.json", notificationsWith(1)},
		{"config/demo/defaults.json", "{\"sound\": false}"}, {"data/demo/save.lua", "best = 9999"}, {"data/demo/levels/1.dat", "one"}};
	for (const char* folder : {"state/demo", "config/demo", "data/demo/levels", "demo/data_iphone", "demo-v1.1/data_iphone"})
		makeFolder(folder);
	for (const auto& file : named)
		writeFile(m_home / file[0], file[1]);
	for (const char* game : {"demo", "demo-v1.1"})
		writeFile(m_home / game + "/data_iphone/game-id", "org.example.demo\n");
	io::detail::setBundlePath(m_home / "demo");
	EXPECT_EQ(Folders::id(), "org.example.demo");
	EXPECT_EQ(Folders::user(), m_home / "data/org.example.demo");
	// The lock is taken in the identifier's folders before the state is.
	Folders::state();
	writeFile(Folders::statePath() + "/.lock", "1\n");
	Folders::takeEarlierState();
	for (const auto& file : named)
	{
		const std::string own = m_home / file[0].substr(0, file[0].find('/')) + "/org.example.demo" + file[0].substr(file[0].find("/demo") + 5);
		EXPECT_EQ(readFile(own), file[1]) << own;
		EXPECT_EQ(readFile(m_home / file[0]), file[1]) << file[0];
	}
	for (const char* folder : {"state", "config", "data"})
	{
		EXPECT_TRUE(fileExists(m_home / folder + "/demo/.moved-to-org.example.demo")) << folder;
		EXPECT_FALSE(fileExists(m_home / folder + "/org.example.demo/.taking-from-demo")) << folder;
	}
	// The same game unpacked under another name finds what the first copy had.
	io::detail::setBundlePath(m_home / "demo-v1.1");
	EXPECT_EQ(Folders::statePath(), m_home / "state/org.example.demo");
	EXPECT_EQ(Folders::user(), m_home / "data/org.example.demo");
	// Cut short after one file of two was copied: the next start copies the other and marks the taking done.
	makeFolder("config/cut");
	makeFolder("config/org.example.cut");
	makeFolder("cut/data_iphone");
	writeFile(m_home / "cut/data_iphone/game-id", "org.example.cut");
	writeFile(m_home / "config/cut/a.json", "{\"a\": 1}");
	writeFile(m_home / "config/cut/b.json", "{\"b\": 2}");
	writeFile(m_home / "config/org.example.cut/a.json", "{\"a\": 1}");
	writeFile(m_home / "config/org.example.cut/.taking-from-cut", m_home / "config/cut\n");
	io::detail::setBundlePath(m_home / "cut");
	Folders::takeEarlierState();
	EXPECT_EQ(readFile(m_home / "config/org.example.cut/b.json"), "{\"b\": 2}");
	EXPECT_FALSE(fileExists(m_home / "config/org.example.cut/.taking-from-cut"));
	EXPECT_TRUE(fileExists(m_home / "config/cut/.moved-to-org.example.cut"));
}

// The identifier names the game's folders: one that could lead elsewhere, or none at all, is
// refused with the file named; a game without the file keeps its folder's name.
TEST_F(StateOnDiskTest, AGameIdentifierIsCheckedAndNamedWithItsFile)
{
	const std::pair<std::string, std::string> cases[] = {{"org.example.demo\n", "org.example.demo"}, {"A_b-9\r\n", "A_b-9"},
		{std::string(100, 'x'), std::string(100, 'x')}, {"", ""},
		// The shared folder of earlier versions, and the folders of a game without an identifier in a folder named engine.
		{"engine", ""}, {"engine-game", ""}, {"\n", ""}, {".hidden", ""}, {"..", ""}, {"../x", ""},
		{"a/b", ""}, {"a b", ""}, {"two\nlines\n", ""}, {std::string(101, 'x'), ""}, {"caf\xc3\xa9", ""}};
	int n = 0;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.first);
		const std::string game = "game" + std::to_string(++n);
		makeFolder(game + "/data_iphone");
		writeFile(m_home / game + "/data_iphone/game-id", c.first);
		io::detail::setBundlePath(m_home / game);
		if (!c.second.empty())
			EXPECT_EQ(Folders::id(), c.second);
		else
		{
			try
			{
				Folders::id();
				ADD_FAILURE() << "taken";
			}
			catch (const io::IOException& e)
			{
				EXPECT_NE(e.getMessage().format().find(m_home / game + "/data_iphone/game-id: "), std::string::npos) << e.getMessage().format();
			}
		}
	}
	// A link to nothing is no missing file: the game would start under its folder's name.
	makeFolder("linked/data_iphone");
	ASSERT_EQ(0, symlink((m_home / "nowhere").c_str(), (m_home / "linked/data_iphone/game-id").c_str()));
	io::detail::setBundlePath(m_home / "linked");
	try
	{
		ADD_FAILURE() << "taken: " << Folders::id();
	}
	catch (const io::IOException& e)
	{
		EXPECT_NE(e.getMessage().format().find(m_home / "linked/data_iphone/game-id: "), std::string::npos) << e.getMessage().format();
	}
	makeFolder("plain/data_iphone");
	io::detail::setBundlePath(m_home / "plain");
	EXPECT_EQ(Folders::id(), "plain");
	EXPECT_EQ(Folders::statePath(), m_home / "state/plain");
}

// The name a player reads is one line of UTF-8 in data_iphone/game-name; a bad one is named with its
// file and the folder's name is used, as it is without the file.
TEST_F(StateOnDiskTest, AGameNameIsCheckedAndFallsBackToItsFolderName)
{
	const std::pair<std::string, std::string> cases[] = {{"Physics Demo\n", "Physics Demo"}, {"D\xc3\xa9mo\r\n", "D\xc3\xa9mo"},
		{std::string(100, 'x'), std::string(100, 'x')},
		{std::string(50, 'x') + "\xc3\xa9" + std::string(49, 'y'), std::string(50, 'x') + "\xc3\xa9" + std::string(49, 'y')},
		{"", ""}, {"\n", ""}, {"two\nlines\n", ""}, {"tab\there", ""}, {std::string(101, 'x'), ""}, {"caf\xc3", ""},
		{"caf\xe9", ""}, {"\xc0\xaf", ""}, {"\xed\xa0\x80", ""}};
	int n = 0;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.first);
		const std::string game = "named" + std::to_string(++n);
		makeFolder(game + "/data_iphone");
		writeFile(m_home / game + "/data_iphone/game-name", c.first);
		io::detail::setBundlePath(m_home / game);
		testing::internal::CaptureStdout();
		const std::string name = Folders::name();
		std::fflush(stdout);
		const std::string said = testing::internal::GetCapturedStdout();
		EXPECT_EQ(name, c.second.empty() ? game : c.second);
		if (c.second.empty())
		{
			EXPECT_NE(said.find(m_home / game + "/data_iphone/game-name: "), std::string::npos) << said;
		}
	}
	makeFolder("unnamed/data_iphone");
	io::detail::setBundlePath(m_home / "unnamed");
	EXPECT_EQ(Folders::name(), "unnamed");
}

// Two games run side by side; two copies of one game take turns. A waiting copy names the lock
// file, and the holder's pid only when the system says that process holds it.
TEST_F(StateOnDiskTest, TwoGamesRunSideBySideAndTwoCopiesOfOneTakeTurns)
{
	// A copy of `game` that holds its locks until killed; with `pidText` it writes that into the lock
	// files instead of its pid.
	auto hold = [&](const std::string& game, const std::string& pidText) {
		int ready[2];
		EXPECT_EQ(0, pipe(ready));
		const pid_t pid = startPfChild({m_home / game, "hold", m_home / ("data/" + game), pidText, std::to_string(ready[1])});
		close(ready[1]);
		char c = 0;
		EXPECT_EQ(1, read(ready[0], &c, 1));
		close(ready[0]);
		return pid;
	};
	auto release = [](pid_t pid) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	};
	for (const char* game : {"first", "second"})
		makeFolder(std::string("data/") + game);
	const pid_t first = hold("first", "");
	// Another game: no wait at all.
	const std::string other = m_home / "other.log";
	EXPECT_EQ(0, inChild(other, {m_home / "second", "lock-copy", m_home / "data/second"}));
	EXPECT_EQ(readFile(other).find("Another copy"), std::string::npos) << readFile(other);
	// The same game: the copy waits, then gives up when asked to.
	for (const std::string& written : {std::string(), std::string("1\n")})
	{
		const pid_t holder = written.empty() ? first : hold("second", written);
		const std::string game = written.empty() ? "first" : "second";
		const std::string log = m_home / "same.log";
		std::string asked;
		EXPECT_EQ(1, inChild(log, {m_home / game, "lock-copy", m_home / ("data/" + game)}));
		const std::string out = readFile(log);
		char* real = realpath((m_home / "config/" + game).c_str(), nullptr);
		const std::string lock = std::string(real ? real : "") + "/.lock";
		std::free(real);
		const std::string named = written.empty() ? " (pid " + std::to_string(holder) + ")" : "";
		EXPECT_NE(out.find("Another copy of the game" + named + " holds " + lock + "; waiting for it to end"), std::string::npos) << out;
		EXPECT_EQ(out.find("(pid 1)"), std::string::npos) << out;
		EXPECT_NE(out.find("asked about " + lock), std::string::npos) << out;
		EXPECT_NE(out.find("Another copy of the game still holds " + lock + ": this copy ends"), std::string::npos) << out;
		if (!written.empty())
			release(holder);
	}
	release(first);
}
