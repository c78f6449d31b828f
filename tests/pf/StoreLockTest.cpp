// Copies of a game beside each other on one state folder: the store and notifications work only
// under that folder's lock, so no transaction id is handed out twice.
#include "PfTestSupport.h"
#include <support/AnotherUser.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <pf/Alert.h>
#include <pf/Commerce.h>
#include <pf/CommerceListener.h>
#include <pf/Folders.h>
#include <pf/LocalNotifications.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <grp.h>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pf;

namespace
{
// Only a hang guard: a copy's work is bounded to a few seconds.
constexpr int kHangGuardMs = 60 * 1000;

const char* kLockCatalogue = R"({"products": [{"id": "coins", "title": "Coins", "price": "0,99", "consumable": true}]})";

size_t count(const std::string& text, const std::string& part)
{
	size_t n = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
		++n;
	return n;
}

// The driver program run with exec, its stdin and stdout piped to the test.
class Driver
{
public:
	explicit Driver(const std::vector<std::string>& args, bool asAnotherUser = false)
	{
		int in[2], out[2];
		if (pipe(in) != 0 || pipe(out) != 0)
			return;
		// Made before the fork: the child only calls what is safe there.
		std::vector<std::string> words = args;
		words.insert(words.begin(), PF_STORE_LOCK_DRIVER);
		std::vector<char*> argv;
		for (std::string& w : words)
			argv.push_back(&w[0]);
		argv.push_back(nullptr);
		static const char kNoExec[] = "cannot run the driver " PF_STORE_LOCK_DRIVER "\n";
		std::fflush(stdout);
		m_pid = fork();
		if (m_pid == 0)
		{
			if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0)
				_exit(90);
			close(in[1]);
			close(out[0]);
			if (asAnotherUser && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(support::kAnotherGroup) != 0 || setuid(support::kAnotherUser) != 0))
				_exit(91);
			execv(argv[0], argv.data());
			if (write(1, kNoExec, sizeof kNoExec - 1) < 0)
				_exit(93);
			_exit(92);
		}
		close(in[0]);
		close(out[1]);
		m_in = in[1];
		m_out = out[0];
	}
	~Driver()
	{
		closeInput();
		if (m_out >= 0)
			close(m_out);
		if (m_pid > 0)
		{
			kill(m_pid, SIGKILL);
			waitpid(m_pid, nullptr, 0);
		}
	}
	Driver(const Driver&) = delete;
	Driver& operator=(const Driver&) = delete;

	pid_t pid() const { return m_pid; }
	const std::string& output() const { return m_output; }

	void send(const std::string& line)
	{
		if (m_in >= 0 && write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
			ADD_FAILURE() << "the driver took no input";
	}
	void closeInput()
	{
		if (m_in >= 0)
			close(m_in);
		m_in = -1;
	}

	// The first line of its output starting with `prefix`, or "" when it ended first.
	std::string waitFor(const std::string& prefix)
	{
		return waitFor([&prefix](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; });
	}

	// The first line of its output after those looked at before that `wanted` takes (each line is
	// shown to it once), or "" when it ended first.
	std::string waitFor(const std::function<bool(const std::string&)>& wanted)
	{
		for (;;)
		{
			for (size_t end; (end = m_output.find('\n', m_seen)) != std::string::npos;)
			{
				const std::string line = m_output.substr(m_seen, end - m_seen);
				m_seen = end + 1;
				if (wanted(line))
					return line;
			}
			if (!readSome({this}))
				return std::string();
		}
	}

	// Waits for `count` more lines starting with `prefix`, or for a line `other`: the last line found.
	std::string waitForLines(const std::string& prefix, int count, const std::string& other = std::string())
	{
		return waitFor([&](const std::string& line) { return line == other || (line.compare(0, prefix.size(), prefix) == 0 && --count == 0); });
	}

	// Reads the drivers' output to its end; their exit statuses.
	static std::vector<int> finish(const std::vector<Driver*>& drivers)
	{
		while (readSome(drivers))
		{
		}
		std::vector<int> statuses;
		for (Driver* d : drivers)
		{
			int status = 0;
			const bool ended = d->m_pid > 0 && waitpid(d->m_pid, &status, 0) == d->m_pid;
			d->m_pid = -1;
			statuses.push_back(ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
		}
		return statuses;
	}

private:
	pid_t m_pid = -1;
	int m_in = -1;
	int m_out = -1;
	std::string m_output;
	size_t m_seen = 0;

	// One read from whichever driver has output; false once all have ended (or at the hang guard).
	static bool readSome(const std::vector<Driver*>& drivers)
	{
		std::vector<pollfd> fds;
		std::vector<Driver*> open;
		for (Driver* d : drivers)
		{
			if (d->m_out >= 0)
			{
				fds.push_back({d->m_out, POLLIN, 0});
				open.push_back(d);
			}
		}
		if (fds.empty())
			return false;
		if (poll(fds.data(), fds.size(), kHangGuardMs) <= 0)
		{
			ADD_FAILURE() << "a driver hung";
			return false;
		}
		for (size_t i = 0; i < fds.size(); ++i)
		{
			if (!fds[i].revents)
				continue;
			char buffer[4096];
			const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
			if (n > 0)
				open[i]->m_output.append(buffer, static_cast<size_t>(n));
			else
			{
				close(open[i]->m_out);
				open[i]->m_out = -1;
			}
		}
		return true;
	}
};

// How many times each transaction id was handed to the drivers.
std::map<std::string, int> handedOut(const std::vector<const Driver*>& drivers)
{
	std::map<std::string, int> handed;
	for (const Driver* d : drivers)
	{
		for (size_t at = d->output().find("\nid "); at != std::string::npos; at = d->output().find("\nid ", at + 1))
			++handed[d->output().substr(at + 4, d->output().find('\n', at + 1) - at - 4)];
	}
	return handed;
}

int twice(const std::map<std::string, int>& handed)
{
	int n = 0;
	for (const auto& h : handed)
		n += h.second > 1;
	return n;
}

struct Refusals : CommerceListener
{
	std::vector<Commerce::CommerceError> failed;
	void paymentFinished(const std::string&, PaymentStatus status, Commerce::CommerceError error) override
	{
		if (status == PAYMENT_FAILED)
			failed.push_back(error);
	}
	void initFinished(PaymentProviderStatus) override {}
	void getPurchaseHistoryFinished(const std::string&) override {}
};
}

class StoreLockTest : public PfTest
{
protected:
	void SetUp() override
	{
		PfTest::SetUp();
		writeFile(m_home / "bundle/store-catalogue.json", kLockCatalogue);
		Alert::setPresenter([](const std::string&, const std::string&, const std::vector<std::string>&) { return 0; });
	}
	void TearDown() override
	{
		Alert::setPresenter(nullptr);
		support::giveBackToRoot(m_home.path());
		PfTest::TearDown();
	}
};

// Two copies buy as fast as they can: with the lock free one of them sells; where it cannot be
// taken neither does. Before, both numbered purchases from the ledger they read and handed the
// same ids out twice.
TEST_F(StoreLockTest, TwoCopiesNeverHandOutOneTransactionIdTwice)
{
	struct Case
	{
		const char* name;
		std::function<bool()> prepare;
		bool asAnotherUser;
		int selling;
	};
	const std::string state = m_home / "state/bundle";
	const Case cases[] = {
		{"the lock is free", [] { return true; }, false, 1},
		// The lock is the folder's own: a folder where its pid is noted, or a folder no file can be made in, keeps no copy from it.
		{"a folder is in place of the lock file", [&] { return mkdir((state + "/.lock").c_str(), 0700) == 0; }, false, 1},
		// The ledger and its journal are the player's to write, their folder is not.
		{"the state folder is read-only",
			[&] {
				writeFile(state + "/store-ledger.json", R"({"nextTransaction": 1, "transactions": []})");
				writeFile(state + "/store-ledger.json.journal", "");
				const bool root = geteuid() == 0;
				if (root && std::system(("chown -R " + std::to_string(support::kAnotherUser) + ":" + std::to_string(support::kAnotherGroup) + " '" +
											m_home.path() + "' && chown 0:0 '" + state + "'")
								.c_str()) != 0)
					return false;
				return chmod(state.c_str(), 0555) == 0;
			},
			true, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		support::giveBackToRoot(m_home.path());
		std::system(("rm -rf '" + state + "'").c_str());
		makeFolder("state/bundle");
		ASSERT_TRUE(c.prepare());
		Driver first({"buy", m_home / "bundle", "2000", "3"}, c.asAnotherUser);
		Driver second({"buy", m_home / "bundle", "2000", "3"}, c.asAnotherUser);
		const std::string readyFirst = first.waitFor("ready ");
		const std::string readySecond = second.waitFor("ready ");
		ASSERT_FALSE(readyFirst.empty()) << first.output();
		ASSERT_FALSE(readySecond.empty()) << second.output();
		EXPECT_EQ(c.selling, (readyFirst == "ready 1") + (readySecond == "ready 1")) << first.output() << second.output();
		first.send("go\n");
		second.send("go\n");
		EXPECT_EQ((std::vector<int>{0, 0}), Driver::finish({&first, &second})) << first.output() << second.output();
		const std::map<std::string, int> handed = handedOut({&first, &second});
		EXPECT_EQ(0, twice(handed)) << handed.size() << " ids handed out";
		if (c.selling == 0)
			EXPECT_TRUE(handed.empty());
		else
			EXPECT_FALSE(handed.empty());
		chmod(state.c_str(), 0700);
	}
}

// The lock file deleted under a running copy (by a player told that a copy waits for it): a copy
// started then still finds the folder held, and no id is handed out twice.
TEST_F(StoreLockTest, ALockFileDeletedUnderARunningCopyKeepsTheNextCopyOut)
{
	Driver first({"buy", m_home / "bundle", "20000", "3"});
	ASSERT_EQ("ready 1", first.waitFor("ready ")) << first.output();
	ASSERT_EQ(0, std::remove(statePath(".lock").c_str()));
	Driver second({"buy", m_home / "bundle", "20000", "3"});
	EXPECT_EQ("ready 0", second.waitFor("ready ")) << second.output();
	first.send("go\n");
	second.send("go\n");
	Driver::finish({&first, &second});
	const std::map<std::string, int> handed = handedOut({&first, &second});
	std::printf("lock file deleted under a running copy: %zu ids handed out, %d of them twice\n", handed.size(), twice(handed));
	EXPECT_EQ(0, twice(handed));
	EXPECT_FALSE(handed.empty());
}

// A program that makes the store without the engine's start-up, beside a running copy: the store
// and notifications refuse to work, said once with the lock file and its holder, until that copy ends.
TEST_F(StoreLockTest, AStoreBesideARunningCopyIsUnavailableAndSaysSoOnce)
{
	makeFolder("data/bundle");
	Driver running({"hold", m_home / "bundle", m_home / "data/bundle"});
	ASSERT_EQ("held", running.waitFor("held")) << running.output();
	const char* ids[] = {"coins"};
	Refusals game;
	LocalNotifications notes;
	testing::internal::CaptureStdout();
	{
		Commerce store(1, ids, &game);
		EXPECT_FALSE(store.isEnabled());
		EXPECT_FALSE(store.buyItemId("coins", &game));
		EXPECT_FALSE(store.buyItemId("coins", &game));
		store.checkForCallback();
		EXPECT_FALSE(notes.addNotificationAfter("later", 60, "text"));
		EXPECT_FALSE(notes.addNotificationAfter("later", 60, "text"));
		EXPECT_TRUE(LocalNotifications::pending().empty());
	}
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_EQ((std::vector<Commerce::CommerceError>{Commerce::ERROR_PAYMENT_NOT_ALLOWED, Commerce::ERROR_PAYMENT_NOT_ALLOWED}), game.failed);
	const std::string held = "another copy of the game (pid " + std::to_string(running.pid()) + ") holds " + statePath(".lock");
	EXPECT_EQ(1u, count(log, "The store is not available: " + held + "\n")) << log;
	EXPECT_EQ(1u, count(log, "Notifications are not available: " + held + "\n")) << log;
	EXPECT_FALSE(fileExists(statePath("store-ledger.json.journal")));
	EXPECT_FALSE(fileExists(statePath("notifications.json")));

	// Once that copy ended, a store made anew takes the lock.
	running.closeInput();
	EXPECT_EQ(std::vector<int>{0}, Driver::finish({&running}));
	Commerce store(1, ids, &game);
	EXPECT_TRUE(store.isEnabled());
	EXPECT_TRUE(store.buyItemId("coins", &game));
}

// The engine's start-up lock and the store's are one lock: whichever comes first, the other finds
// it held by this process and neither waits.
TEST_F(StoreLockTest, TheStartUpLockAndTheStoreAreOneLockInOneProcess)
{
	const char* ids[] = {"coins"};
	Refusals game;
	for (const bool storeFirst : {false, true})
	{
		SCOPED_TRACE(storeFirst ? "the store first" : "the start-up first");
		const std::string name = storeFirst ? "second" : "first";
		makeFolder(name);
		makeFolder("data/" + name);
		writeFile(m_home / name + "/store-catalogue.json", kLockCatalogue);
		io::detail::setBundlePath(m_home / name);
		auto start = [&] {
			return Folders::lockForThisCopy(m_home / ("data/" + name), [](const std::string&) { return false; });
		};
		testing::internal::CaptureStdout();
		EXPECT_TRUE(storeFirst || start());
		Commerce store(1, ids, &game);
		EXPECT_TRUE(!storeFirst || start());
		EXPECT_TRUE(store.isEnabled());
		EXPECT_TRUE(store.buyItemId("coins", &game));
		EXPECT_TRUE(LocalNotifications().addNotificationAfter("later", 60, "text"));
		const std::string log = testing::internal::GetCapturedStdout();
		EXPECT_EQ(std::string::npos, log.find("Another copy")) << log;
		EXPECT_EQ(std::string::npos, log.find("not available")) << log;
	}
	EXPECT_TRUE(game.failed.empty());
}

// The state folder renamed or removed under a copy that sells (a "reset" while the game runs): the
// lock went with the folder, so that copy stops selling and writes nothing at the path again, not
// even as it ends; a copy started there then has the new folder to itself, and no transaction id
// reaches both. Before, the first made the folder again with its journal, the second read that
// and both numbered the same purchases.
TEST_F(StoreLockTest, AStateFolderMovedUnderASellingCopyReachesNoOtherCopy)
{
	const std::string state = m_home / "state/bundle";
	for (const bool removed : {false, true})
	{
		SCOPED_TRACE(removed ? "removed" : "renamed");
		std::system(("rm -rf '" + m_home / "state" + "'").c_str());
		Driver first({"keep-buying", m_home / "bundle"});
		ASSERT_EQ("ready 1", first.waitFor("ready ")) << first.output();
		first.send("go\n");
		ASSERT_FALSE(first.waitForLines("id ", 1000).empty()) << first.output();
		if (removed)
		{
			// The copy's writes meanwhile may keep rm from removing the folder at once.
			for (int i = 0; i < 20 && std::system(("rm -rf '" + state + "' 2>/dev/null").c_str()) != 0; ++i)
			{
			}
		}
		else
			ASSERT_EQ(0, std::rename(state.c_str(), (state + ".moved").c_str()));
		const size_t moved = first.output().size();
		// At its next purchase, or (before) a few thousand more.
		EXPECT_EQ("refused", first.waitForLines("id ", 4000, "refused"));
		EXPECT_FALSE(fileExists(state)) << "made again";

		Driver second({"buy", m_home / "bundle", "2000", "3"});
		EXPECT_EQ("ready 1", second.waitFor("ready ")) << second.output();
		second.send("go\n");
		EXPECT_EQ(std::vector<int>{0}, Driver::finish({&second})) << second.output();
		const std::string ledger = readDisk(state + "/store-ledger.json") + readDisk(state + "/store-ledger.json.journal");
		first.closeInput();
		EXPECT_EQ(std::vector<int>{0}, Driver::finish({&first}));
		EXPECT_NE(std::string::npos, first.output().find("\nenabled 0\n")) << "still selling";
		EXPECT_TRUE(ledger == readDisk(state + "/store-ledger.json") + readDisk(state + "/store-ledger.json.journal")) << "written at the first copy's end";

		std::map<std::string, int> handed;
		for (size_t at = first.output().find("\nid ", moved - 1); at != std::string::npos; at = first.output().find("\nid ", at + 1))
			++handed[first.output().substr(at + 4, first.output().find('\n', at + 1) - at - 4)];
		const std::map<std::string, int> afterwards = handed;
		for (const auto& id : handedOut({&second}))
			handed[id.first] += id.second;
		std::printf("state folder %s under a selling copy: it handed out %zu ids since, the next copy %zu, %d of them both\n", removed ? "removed" : "renamed",
			afterwards.size(), handedOut({&second}).size(), twice(handed));
		EXPECT_EQ(0, twice(handed));
		EXPECT_FALSE(handedOut({&second}).empty());
	}
}

// A copy of the game whose data declares no identifier keeps its files under the folder's name; the
// game updated in place to declare one takes them at its next start. A start while that copy still
// runs waits for it (here: gives up when asked) before anything is taken from under it.
TEST_F(StoreLockTest, AnUpdatedGameWaitsForTheCopyRunningUnderTheFolderName)
{
	makeFolder("data/bundle");
	makeFolder("bundle/data_iphone");
	Driver running({"hold", m_home / "bundle", m_home / "data/bundle"});
	ASSERT_EQ("held", running.waitFor("held")) << running.output();
	writeFile(m_home / "bundle/data_iphone/game-id", "org.example.bundle\n");
	Driver updated({"hold", m_home / "bundle", ""});
	EXPECT_EQ("", updated.waitFor("held"));
	updated.closeInput();
	EXPECT_EQ(std::vector<int>{2}, Driver::finish({&updated})) << updated.output();
	char* real = realpath((m_home / "config/bundle").c_str(), nullptr);
	ASSERT_TRUE(real);
	const std::string lock = std::string(real) + "/.lock";
	std::free(real);
	EXPECT_NE(std::string::npos, updated.output().find("Another copy of the game (pid " + std::to_string(running.pid()) + ") holds " + lock + "; waiting"))
		<< updated.output();

	// Once that copy ended, the updated game starts.
	running.closeInput();
	EXPECT_EQ(std::vector<int>{0}, Driver::finish({&running}));
	Driver next({"hold", m_home / "bundle", ""});
	EXPECT_EQ("held", next.waitFor("held")) << next.output();
}

// Whatever writes by path in this process: once a folder it locked (state, settings or saves) was
// moved or removed, nothing is written, replaced or made at that path again, nor is the folder
// there now locked, and a line says so once; the folders still in place are written as before.
TEST_F(StoreLockTest, NothingIsWrittenAtThePathOfALockedFolderMovedUnderThisProcess)
{
	int n = 0;
	for (const char* kind : {"state", "config", "data"})
	{
		for (const bool removed : {false, true})
		{
			SCOPED_TRACE(std::string(kind) + (removed ? " removed" : " renamed"));
			const std::string game = "game" + std::to_string(++n);
			makeFolder(game);
			makeFolder("data/" + game);
			io::detail::setBundlePath(m_home / game);
			ASSERT_TRUE(Folders::lockForThisCopy(m_home / ("data/" + game)));
			const std::string folder = m_home / (std::string(kind) + "/" + game);
			const std::string other = m_home / (std::string(kind) == "state" ? "config/" : "state/") + game;
			if (removed)
				ASSERT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
			else
				// A second copy makes a new folder there.
				ASSERT_TRUE(std::rename(folder.c_str(), (folder + ".moved").c_str()) == 0 && mkdir(folder.c_str(), 0700) == 0);
			testing::internal::CaptureStdout();
			EXPECT_FALSE(io::FileWriter::write(folder + "/later.json", "{}").wait());
			EXPECT_FALSE(io::replaceFile(folder + "/now.json", "{}"));
			EXPECT_THROW(io::makeFolders(folder + "/levels"), io::IOException);
			std::string why;
			EXPECT_FALSE(Folders::holdLock(folder, &why));
			EXPECT_TRUE(io::FileWriter::write(other + "/later.json", "{}").wait());
			const std::string log = testing::internal::GetCapturedStdout();
			EXPECT_EQ(folder + " was moved or removed while this copy of the game ran", why);
			EXPECT_EQ(1u, count(log, why + ": nothing more is saved there")) << log;
			EXPECT_TRUE(!removed || !fileExists(folder));
			for (const char* file : {"/later.json", "/now.json", "/levels"})
				EXPECT_FALSE(fileExists(folder + file) || fileExists(folder + ".moved" + file)) << file;
		}
	}
}
