#include "PfChild.h"
#include "PfTestSupport.h"
#include "JournaledFile.h"
#include <support/SyncRecorder.h>
#include <io/FileWriter.h>
#include <pf/Folders.h>
#include <pf/LocalNotifications.h>
#include <pf/UserDefaults.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace pf;

namespace
{
struct NotificationRecorder : LocalNotificationsListener
{
	std::vector<std::string> events;
	bool listening = true;
	void notificationReceived(const std::string& eventName) override { events.push_back(eventName); }
	bool isListening() const override { return listening; }
};

double now()
{
	return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The due names, delivered the way the host does.
std::vector<std::string> takeDue(double at)
{
	std::vector<std::string> heard;
	LocalNotifications::deliverDue(at, [&heard](const std::string& name) { heard.push_back(name); });
	return heard;
}

std::vector<std::string> names(const std::vector<LocalNotifications::Pending>& list)
{
	std::vector<std::string> out;
	for (const LocalNotifications::Pending& p : list)
		out.push_back(p.eventName);
	return out;
}
}

TEST_F(PfTest, NotificationsAreKeptInFireOrderOnePerName)
{
	LocalNotifications n;
	EXPECT_TRUE(n.addNotificationAfter("b", 20, "second"));
	EXPECT_TRUE(n.addNotificationAfter("a", 10, "first"));
	EXPECT_TRUE(n.addNotificationAfter("b", 30, "later"));
	const auto list = LocalNotifications::pending();
	ASSERT_EQ(names(list), (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(list[1].text, "later");
	EXPECT_NEAR(list[1].fireTime, now() + 30, 2);
	// "notificationsSound" is absent: silent.
	EXPECT_FALSE(list[0].sound);
	// The file follows on the writer thread.
	EXPECT_NE(readDisk(statePath("notifications.json")).find("\"later\""), std::string::npos);

	EXPECT_FALSE(n.removeNotification("c"));
	EXPECT_TRUE(n.removeNotification("a"));
	EXPECT_EQ(names(LocalNotifications::pending()), std::vector<std::string>{"b"});
	n.removeAllNotifications();
	EXPECT_TRUE(LocalNotifications::pending().empty());
}

TEST_F(PfTest, NotificationsFollowTheUserDefaultsAndRefuseNonFiniteTimes)
{
	LocalNotifications n;
	UserDefaults::setBoolean("notifications", false);
	EXPECT_FALSE(n.addNotificationAfter("off", 1, ""));
	UserDefaults::setBoolean("notifications", true);
	UserDefaults::setBoolean("notificationsSound", true);
	EXPECT_TRUE(n.addNotificationAfter("on", 1, ""));
	EXPECT_TRUE(LocalNotifications::pending().at(0).sound);
	for (float seconds : {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
		EXPECT_FALSE(n.addNotificationAfter("bad", seconds, ""));
	EXPECT_EQ(names(LocalNotifications::pending()), std::vector<std::string>{"on"});
	EXPECT_EQ(readFile(statePath("notifications.json")).find("null"), std::string::npos);
}

TEST_F(PfTest, DueNotificationsAreTakenOutOldestFirstAndSurviveRestarts)
{
	// Written by an earlier run: one overdue, one due later, one malformed entry (copied aside with the file, below).
	makeFolder("state/bundle");
	const double t = now();
	writeFile(statePath("notifications.json"),
		"{\"notifications\": [{\"eventName\": \"late\", \"fireTime\": " + std::to_string(t + 100) +
		", \"text\": \"\"}, {\"eventName\": \"missed\", \"fireTime\": " + std::to_string(t - 50) +
		"}, {\"fireTime\": 1}, {\"eventName\": \"older\", \"fireTime\": " + std::to_string(t - 60) + "}]}");
	testing::internal::CaptureStdout();
	EXPECT_EQ(takeDue(t), (std::vector<std::string>{"older", "missed"}));
	EXPECT_NE(testing::internal::GetCapturedStdout().find("notification 3 is not delivered: it has no event name"), std::string::npos);
	EXPECT_TRUE(takeDue(t).empty());
	EXPECT_EQ(names(LocalNotifications::pending()), std::vector<std::string>{"late"});
	EXPECT_TRUE(fileExists(statePath("notifications.json.bad")));

	// Polls with nothing due touch no file: a file that changes under them is not even read.
	io::FileWriter::flush();
	writeFile(statePath("notifications.json"), "{broken");
	EXPECT_TRUE(takeDue(t + 10).empty());
	EXPECT_FALSE(fileExists(statePath("notifications.json.bad.2")));
	// Something due: the file is read again; the broken one is set aside and nothing is delivered.
	testing::internal::CaptureStdout();
	EXPECT_TRUE(takeDue(t + 200).empty());
	EXPECT_NE(testing::internal::GetCapturedStdout().find("notifications.json.bad.2"), std::string::npos);
	EXPECT_EQ(readFile(statePath("notifications.json.bad.2")), "{broken");
}

TEST_F(PfTest, ListenersHearEachEventOnceAndLeaveWhenDestroyed)
{
	LocalNotifications n;
	NotificationRecorder first;
	auto second = std::make_unique<NotificationRecorder>();
	n.addListener(&first);
	n.addListener(&first);
	n.addListener(second.get());
	LocalNotifications::notifyListeners("e1");
	EXPECT_EQ(first.events, std::vector<std::string>{"e1"});
	EXPECT_EQ(second->events, std::vector<std::string>{"e1"});
	second.reset();
	// The destroyed listener is not called (it would be a dead object).
	LocalNotifications::notifyListeners("e2");
	EXPECT_EQ(first.events, (std::vector<std::string>{"e1", "e2"}));
	LocalNotifications::removeListener(&first);
	LocalNotifications::notifyListeners("e3");
	EXPECT_EQ(first.events.size(), 2u);
}

TEST_F(PfTest, ADueNotificationLeavesTheFileOnlyOnceTheGameHeardIt)
{
	LocalNotifications n;
	ASSERT_TRUE(n.addNotificationAfter("daily", -20, "again"));
	ASSERT_TRUE(n.addNotificationAfter("cancelled", -10, ""));
	ASSERT_TRUE(n.addNotificationAfter("gift", -5, ""));
	ASSERT_TRUE(n.addNotificationAfter("later", 3600, ""));

	// A run that ends while the game hears "daily" hears it again at its next start (which begins
	// once what was scheduled is on disk).
	io::FileWriter::flush();
	passStateLock(statePath(""));
	ASSERT_EQ(0, runPfChild({m_home / "bundle", "deliver-dies"}));
	EXPECT_EQ(names(LocalNotifications::pending()), (std::vector<std::string>{"daily", "cancelled", "gift", "later"}));

	// While heard, it is still stored; the game may schedule the same name again or cancel one not yet heard.
	std::vector<std::string> heard;
	const size_t count = LocalNotifications::deliverDue([&](const std::string& name) {
		const auto stored = names(LocalNotifications::pending());
		heard.push_back(name + (std::find(stored.begin(), stored.end(), name) != stored.end() ? ":stored" : ":gone"));
		if (name == "daily")
		{
			n.addNotificationAfter("daily", 60, "tomorrow");
			n.removeNotification("cancelled");
		}
	});
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(heard, (std::vector<std::string>{"daily:stored", "gift:stored"}));
	const auto left = LocalNotifications::pending();
	ASSERT_EQ(names(left), (std::vector<std::string>{"daily", "later"}));
	EXPECT_EQ(left[0].text, "tomorrow");

	// A delivery that throws counts as heard: it does not come back every turn.
	ASSERT_TRUE(n.addNotificationAfter("broken", -1, ""));
	EXPECT_THROW(LocalNotifications::deliverDue([](const std::string&) { throw std::runtime_error("script error"); }), std::runtime_error);
	EXPECT_TRUE(takeDue(now()).empty());
	EXPECT_EQ(names(LocalNotifications::pending()), (std::vector<std::string>{"daily", "later"}));
}

// The file is read again while a notification is heard (the version with the writer thread landed,
// or another copy of the game wrote it): the one heard is still taken out, whatever its fire time,
// which comes back from the file as a number printed with fewer digits than it had here.
TEST_F(PfTest, ANotificationHeardWhileTheFileIsReadAgainIsHeardOnce)
{
	LocalNotifications n;
	// About one fire time in twenty came back different: each round schedules a new one.
	for (int round = 0; round < 200; ++round)
	{
		size_t heard = 0;
		{
			support::HeldFileSyncs disk;
			ASSERT_TRUE(n.addNotificationAfter("gift", -1, ""));
			ASSERT_TRUE(disk.waitForSyncs(1));
			heard = LocalNotifications::deliverDue([&](const std::string&) {
				disk.release();
				io::FileWriter::flush();
			});
		}
		ASSERT_EQ(heard, 1u);
		ASSERT_TRUE(takeDue(now()).empty()) << "heard again in round " << round;
		ASSERT_TRUE(LocalNotifications::pending().empty());
	}
}

// Notifications are scheduled, cancelled and heard in game frames: the file follows on the writer
// thread while this process sees the latest, and one heard while its file is with the writer stays
// heard at the next start. A change another process makes is still seen.
TEST_F(PfTest, NotificationsDoNotWaitForTheDisk)
{
	LocalNotifications n;
	ASSERT_TRUE(n.addNotificationAfter("a", 10, ""));
	ASSERT_TRUE(n.addNotificationAfter("x", -2, ""));
	ASSERT_TRUE(n.addNotificationAfter("y", 5, ""));
	io::FileWriter::flush();
	{
		support::HeldFileSyncs disk;
		EXPECT_TRUE(n.addNotificationAfter("b", 20, ""));
		ASSERT_TRUE(disk.waitForSyncs(1));
		EXPECT_TRUE(n.addNotificationAfter("c", 30, ""));
		EXPECT_TRUE(n.removeNotification("a"));
		EXPECT_EQ(names(LocalNotifications::pending()), (std::vector<std::string>{"x", "y", "b", "c"}));
		EXPECT_EQ(readFile(statePath("notifications.json")).find("\"b\""), std::string::npos);
		// Heard while the file is at the disk, and once more after the version with it was made.
		EXPECT_EQ(takeDue(now()), std::vector<std::string>{"x"});
		EXPECT_EQ(takeDue(now() + 6), std::vector<std::string>{"y"});
		EXPECT_EQ(1, disk.waiting());
	}
	io::FileWriter::flush();
	EXPECT_EQ(names(LocalNotifications::pending()), (std::vector<std::string>{"b", "c"}));
	passStateLock(statePath(""));
	EXPECT_EQ(0, runPfChild({m_home / "bundle", "pending-is", "b", "c"})) << "a start after them finds other than b and c";

	{
		support::HeldFileSyncs disk;
		n.removeAllNotifications();
		ASSERT_TRUE(disk.waitForSyncs(1));
		EXPECT_TRUE(LocalNotifications::pending().empty());
	}
	io::FileWriter::flush();
	EXPECT_TRUE(LocalNotifications::pending().empty());
	EXPECT_FALSE(fileExists(statePath("notifications.json.journal")));
	writeFile(statePath("notifications.json"), "{\"notifications\": [{\"eventName\": \"other\", \"fireTime\": 1}]}");
	EXPECT_EQ(names(LocalNotifications::pending()), std::vector<std::string>{"other"});
}

// One heard while the game's own change is with the writer is in the journal only: the file is
// written whole once that change is on disk, by the next poll or else by the end of the run.
TEST_F(PfTest, HeardWhileTheFileIsWithTheDiskIsWrittenWholeLater)
{
	const std::string file = statePath("notifications.json");
	for (const bool exitsAtOnce : {false, true})
	{
		SCOPED_TRACE(exitsAtOnce ? "the run ends at once" : "the game polls on");
		EXPECT_EQ(0, runPfChild({m_home / "bundle", "hear-while-held", file, exitsAtOnce ? "1" : "0"}));
		EXPECT_FALSE(fileExists(file + ".journal"));
		EXPECT_EQ(readFile(file).find("missed"), std::string::npos) << readFile(file);
		EXPECT_NE(readFile(file).find("later"), std::string::npos);
		std::remove(file.c_str());
	}
}

// What the game saves while it hears a notification is part of hearing it: the notification leaves
// the file only once those saves are on disk, and the frame does not wait for them. A start before
// then hears it again; one whose saves failed stays for the next start; a run that ends normally
// writes the step once its writer is flushed.
TEST_F(PfTest, AHeardNotificationLeavesTheFileOnceTheGamesSavesAreOnDisk)
{
	// Whether a start now (a kill's next start) would hear it.
	auto nextStartHears = [this](const std::string& name) {
		passStateLock(statePath(""));
		return runPfChild({m_home / "bundle", "pending-has", name}) == 0;
	};
	auto saveWhileHearing = [](const std::string&) { UserDefaults::setNumber("coins", UserDefaults::getNumber("coins") + 1); };
	// A run that ends at once after hearing "bonus" (saving as below), its saves still at the disk.
	EXPECT_EQ(0, runPfChild({m_home / "bundle", "hear-saving"}));
	EXPECT_FALSE(nextStartHears("bonus"));

	LocalNotifications n;
	ASSERT_TRUE(n.addNotificationAfter("gift", -1, ""));
	io::FileWriter::flush();
	{
		support::HeldFileSyncs disk;
		EXPECT_EQ(1u, LocalNotifications::deliverDue(saveWhileHearing));
		ASSERT_TRUE(disk.waitForSyncs(1));
		EXPECT_TRUE(nextStartHears("gift"));
		// Not heard again in this run meanwhile.
		EXPECT_TRUE(LocalNotifications::pending().empty());
		EXPECT_TRUE(takeDue(now()).empty());
	}
	io::FileWriter::flush();
	EXPECT_TRUE(takeDue(now()).empty());
	EXPECT_FALSE(nextStartHears("gift"));

	ASSERT_TRUE(n.addNotificationAfter("lost", -1, ""));
	io::FileWriter::flush();
	{
		support::FailingFileSyncs disk;
		EXPECT_EQ(1u, LocalNotifications::deliverDue(saveWhileHearing));
		io::FileWriter::flush();
		EXPECT_TRUE(takeDue(now()).empty());
	}
	EXPECT_TRUE(nextStartHears("lost"));
}

// A schedule or cancel whose step cannot be written is refused, and nothing changes.
TEST_F(PfTest, AChangeWhoseStepCannotBeWrittenIsRefused)
{
	LocalNotifications n;
	ASSERT_TRUE(n.addNotificationAfter("kept", 60, "as it was"));
	io::FileWriter::flush();
	{
		testing::internal::CaptureStdout();
		support::FullDisk disk(Folders::statePath());
		EXPECT_FALSE(n.addNotificationAfter("new", 30, ""));
		EXPECT_FALSE(n.addNotificationAfter("kept", 10, "replaced"));
		EXPECT_FALSE(n.removeNotification("kept"));
		n.removeAllNotifications();
		const auto left = LocalNotifications::pending();
		ASSERT_EQ(names(left), std::vector<std::string>{"kept"});
		EXPECT_EQ("as it was", left[0].text);
		EXPECT_NE(testing::internal::GetCapturedStdout().find("notifications.json: a step cannot be written"), std::string::npos);
	}
	EXPECT_TRUE(n.removeNotification("kept"));
	EXPECT_TRUE(LocalNotifications::pending().empty());
}

// The state folder changing (a tool or a test that sets other folders) while a file is still owed
// its whole version: that version is the old folder's own notifications, not the next folder's.
TEST_F(PfTest, AFileOwedItsVersionWhenTheFolderChangesKeepsItsOwnNotifications)
{
	LocalNotifications n;
	ASSERT_TRUE(n.addNotificationAfter("missed", -2, ""));
	io::FileWriter::flush();
	{
		support::HeldFileSyncs disk;
		ASSERT_TRUE(n.addNotificationAfter("later", 20, ""));
		ASSERT_TRUE(disk.waitForSyncs(1));
		ASSERT_EQ(takeDue(now()), std::vector<std::string>{"missed"});
	}
	io::FileWriter::flush();
	const std::string first = m_home / "state";
	TempDir other;
	setenv("XDG_STATE_HOME", other.path().c_str(), 1);
	EXPECT_TRUE(LocalNotifications::pending().empty());
	io::FileWriter::flush();
	setenv("XDG_STATE_HOME", first.c_str(), 1);
	EXPECT_EQ(names(LocalNotifications::pending()), std::vector<std::string>{"later"}) << readFile(statePath("notifications.json"));
	EXPECT_FALSE(fileExists(other / "bundle/notifications.json"));
}

// Due ones wait in the file while nobody would hear them (a game whose script has not named its callback yet).
TEST_F(PfTest, DueNotificationsWaitForAListener)
{
	LocalNotifications n;
	ASSERT_TRUE(n.addNotificationAfter("missed", -5, ""));
	NotificationRecorder game;
	game.listening = false;
	n.addListener(&game);
	EXPECT_FALSE(LocalNotifications::hasListener());
	EXPECT_EQ(LocalNotifications::deliverDue(&LocalNotifications::notifyListeners, &LocalNotifications::hasListener), 0u);
	EXPECT_EQ(names(LocalNotifications::pending()), std::vector<std::string>{"missed"});
	game.listening = true;
	EXPECT_TRUE(LocalNotifications::hasListener());
	EXPECT_EQ(LocalNotifications::deliverDue(&LocalNotifications::notifyListeners, &LocalNotifications::hasListener), 1u);
	EXPECT_EQ(game.events, std::vector<std::string>{"missed"});
	EXPECT_TRUE(LocalNotifications::pending().empty());
	LocalNotifications::removeListener(&game);
}

// An entry that cannot be used is named and never delivered; the file as it was is kept as a copy
// (a fire time too large for a double would otherwise be written back as null).
TEST_F(PfTest, DamagedNotificationsAreNamedKeptAsideAndNotDelivered)
{
	struct Case
	{
		const char* entry;
		const char* says;
	};
	const Case cases[] = {
		{"{\"eventName\": \"far\", \"fireTime\": 1e400}", "notification 2 (far) is not delivered: its fire time is missing or out of range"},
		{"{\"eventName\": \"before\", \"fireTime\": -1e400}", "(before) is not delivered: its fire time"},
		{"{\"eventName\": \"soon\", \"fireTime\": \"soon\"}", "(soon) is not delivered: its fire time"},
		{"{\"eventName\": \"loud\", \"fireTime\": 5, \"sound\": \"yes\"}", "(loud) is not delivered: its \"sound\""},
		{"{\"eventName\": 7, \"fireTime\": 5}", "notification 2 is not delivered: it has no event name"},
		{"[]", "notification 2 is not delivered: it is not an object"},
	};
	makeFolder("state/bundle");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.entry);
		const std::string original = std::string("{\"notifications\": [{\"eventName\": \"good\", \"fireTime\": 10}, ") + c.entry + "]}";
		writeFile(statePath("notifications.json"), original);
		testing::internal::CaptureStdout();
		EXPECT_EQ(names(LocalNotifications::pending()), std::vector<std::string>{"good"});
		const std::string log = testing::internal::GetCapturedStdout();
		EXPECT_EQ(takeDue(now()), std::vector<std::string>{"good"});
		EXPECT_NE(log.find(c.says), std::string::npos) << log;
		EXPECT_NE(log.find("kept as " + statePath("notifications.json.bad")), std::string::npos) << log;
		EXPECT_EQ(readFile(statePath("notifications.json.bad")), original);
		EXPECT_TRUE(LocalNotifications::pending().empty());
		const std::string rewritten = readDisk(statePath("notifications.json"));
		EXPECT_EQ(rewritten.find("null"), std::string::npos) << rewritten;
		EXPECT_EQ(rewritten.find("good"), std::string::npos) << rewritten;
		std::remove(statePath("notifications.json.bad").c_str());
	}
}

// A run killed in the middle of a journal line: the next start applies every line before the cut
// and keeps aside only the cut line; the lines kept aside stay one bounded file however many later
// kills cut a line.
TEST_F(PfTest, ACutJournalLineIsTheOnlyPartSetAsideAndTheCopyStaysBounded)
{
	makeFolder("state/bundle");
	const std::string journal = statePath("notifications.json.journal");
	const std::string kept = journal + ".bad";
	auto scheduled = [](const std::string& name, const std::string& text) {
		return "{\"scheduled\":\"" + name + "\",\"fireTime\":" + std::to_string(now() + 3600) + ",\"text\":\"" + text + "\",\"sound\":false}";
	};
	std::string lines;
	for (int i = 0; i < 5000; ++i)
		lines += scheduled("n" + std::to_string(i), "a line the game scheduled") + "\n";
	const std::string cut = scheduled("cut", "never whole").substr(0, 40);
	writeFile(journal, lines + cut);
	testing::internal::CaptureStdout();
	EXPECT_EQ(LocalNotifications::pending().size(), 5000u);
	const std::string log = testing::internal::GetCapturedStdout();
	EXPECT_NE(log.find("notifications.json.journal: line 5001 is damaged"), std::string::npos) << log;
	EXPECT_NE(log.find("its damaged lines are kept in " + kept), std::string::npos) << log;
	// The copy is the cut line and a line saying where and when it was found; the journal went
	// once the file held its steps.
	const std::string copy = readFile(kept);
	EXPECT_LT(copy.size(), 300u) << "set aside " << copy.size() << " bytes of a " << lines.size() + cut.size() << "-byte journal";
	EXPECT_EQ(copy.substr(copy.size() - cut.size() - 1), cut + "\n");
	EXPECT_FALSE(fileExists(journal));
	EXPECT_NE(readDisk(statePath("notifications.json")).find("\"n4999\""), std::string::npos);

	// Later kills each cut a long line: the copy keeps the latest ones whole, within its bound.
	const std::string longText(30 << 10, 'x');
	for (int kill = 1; kill <= 12; ++kill)
	{
		SCOPED_TRACE(kill);
		const std::string latest = scheduled("late" + std::to_string(kill), longText).substr(0, (30 << 10) - kill);
		writeFile(journal, scheduled("k" + std::to_string(kill), "before the cut") + "\n" + latest);
		testing::internal::CaptureStdout();
		EXPECT_EQ(LocalNotifications::pending().size(), 5000u + static_cast<size_t>(kill));
		testing::internal::GetCapturedStdout();
		const std::string aside = readFile(kept);
		EXPECT_LE(aside.size(), JournaledFile::kDamageKept);
		EXPECT_EQ(aside.substr(aside.size() - latest.size() - 1), latest + "\n");
		EXPECT_FALSE(fileExists(journal));
	}
	EXPECT_FALSE(fileExists(kept + ".2"));
	EXPECT_FALSE(fileExists(journal + ".bad.2"));
	// The oldest went first, at the start of a line kept.
	EXPECT_EQ(readFile(kept).compare(0, 11, "# damaged: "), 0);
}
