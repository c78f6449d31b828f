/*
 * Tests AnalyticsSession against a fake clock and a scratch file tree provided by the
 * AnalyticsTest fixture, which the tests move with advanceMillis, Clock::now(), restart() and
 * runChild. The SessionTest helpers start the active session with key "KEY 1" and app version
 * "2.0", read the current-session file back as AnalyticsSessionData, decode the saved-session
 * records and list a folder. Most tests call start() first, because the file paths checked later
 * contain the hash of that key. The tests cover event and error limits, timed events across
 * pauses, user facts, page views, closing, trimming of saved sessions, archive versions, failed or
 * cut-short saves, crash recovery, file names, concurrent saving and the end-of-session sender.
 */
#include "AnalyticsTestSupport.h"
#include "ReportDecoder.h"
#include "AnalyticsAutoIncrement.h"
#include "AnalyticsFiles.h"
#include <analytics/AnalyticsSession.h>
#include <cjson/cJSON.h>
#include <lang/Exception.h>
#include <support/SyncRecorder.h>
#include <atomic>
#include <cmath>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using analytics::AnalyticsFiles;
using analytics::AnalyticsSession;
using analytics::AnalyticsSessionData;
using analytics::Bytes;
using namespace analytics_test;

namespace
{
class SessionTest : public AnalyticsTest
{
protected:
	// Each call makes a new session and makes it the current one, as
	// EndOfSessionSendOnlyWhenAskedAndEnabled checks, so calling it after restart() acts like a
	// new launch.
	std::shared_ptr<AnalyticsSession> start() { return AnalyticsSession::createActiveAnalyticsSession("KEY 1", "2.0"); }

	// Reads the current-session JSON from disk and frees it after parsing, so only the decoded
	// copy is kept; an empty optional tells a test that no readable record is on disk.
	std::optional<AnalyticsSessionData> currentFile()
	{
		cJSON* json = AnalyticsFiles::readJSON(AnalyticsSession::currentSessionFilePath());
		std::optional<AnalyticsSessionData> d = AnalyticsSessionData::fromJSON(json);
		cJSON_Delete(json);
		return d;
	}

	// Decodes the stored records in the order that savedSessions() returns them, so index 0 is the
	// oldest kept record.
	std::vector<DecodedRecord> savedRecords()
	{
		std::vector<DecodedRecord> out;
		for (const Bytes& b : AnalyticsSession::savedSessions())
			out.push_back(DecodedRecord::decode(b));
		return out;
	}

	// Sorting the names makes comparisons independent of readdir's order.
	std::vector<std::string> filesIn(const std::string& dir)
	{
		std::vector<std::string> names;
		if (DIR* d = opendir(dir.c_str()))
		{
			while (dirent* e = readdir(d))
			{
				// Names that do not start with '.' are kept, and dot-names are kept unless they
				// are exactly "." or "..", so a hidden leftover such as ".tmp" would still show
				// up.
				if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
					names.push_back(e->d_name);
			}
			closedir(d);
		}
		std::sort(names.begin(), names.end());
		return names;
	}
};

// Builds n distinct keys, all with the value "v"; params(3) gives k0, k1 and k2.
AnalyticsSession::Parameters params(int n)
{
	AnalyticsSession::Parameters p;
	for (int i = 0; i < n; ++i)
		p["k" + std::to_string(i)] = "v";
	return p;
}
}

// Ten parameters are accepted; an event with eleven parameters is neither logged nor counted, and
// it marks the log incomplete; an empty name with no parameters is also left out, which is why the
// log holds only one entry.
TEST_F(SessionTest, EventLimits)
{
	auto s = start();
	s->recordEvent("ten", params(10));
	EXPECT_TRUE(s->snapshot().eventLogComplete);
	s->recordEvent("eleven", params(11));
	s->recordEvent("", nullptr);
	AnalyticsSessionData d = s->snapshot();
	EXPECT_FALSE(d.eventLogComplete);
	EXPECT_EQ(1u, d.eventLog.size());
	EXPECT_EQ(0u, d.eventCounts.count("eleven"));

	// A session made directly, rather than through start(), keeps at most 100 distinct names in
	// eventCounts; "name100" is still logged (101 entries), and a name that is already known keeps
	// counting.
	auto t = std::make_shared<AnalyticsSession>("k", "1");
	for (int i = 0; i < 101; ++i)
		t->recordEvent("name" + std::to_string(i), nullptr);
	t->recordEvent("name0", nullptr);
	d = t->snapshot();
	EXPECT_EQ(100u, d.eventCounts.size());
	EXPECT_EQ(0u, d.eventCounts.count("name100"));
	EXPECT_EQ(2, d.eventCounts["name0"]);
	EXPECT_EQ(101u, d.eventLog.size());
	EXPECT_EQ("name0", d.eventLog.back().name());
	EXPECT_FALSE(d.eventLogComplete);

	// Counting goes on past the log's cap: 1001 events give a count of 1001 but only 1000 log
	// entries.
	auto u = std::make_shared<AnalyticsSession>("k", "1");
	for (int i = 0; i < 1001; ++i)
		u->recordEvent("same", nullptr);
	d = u->snapshot();
	EXPECT_EQ(1001, d.eventCounts["same"]);
	EXPECT_EQ(1000u, d.eventLog.size());
	EXPECT_FALSE(d.eventLogComplete);

	// With logging off, events are still counted, but the log stays empty and is flagged
	// incomplete.
	auto v = std::make_shared<AnalyticsSession>("k", "1");
	v->setEventLoggingEnabled(false);
	v->recordEvent("off", nullptr);
	d = v->snapshot();
	EXPECT_EQ(1, d.eventCounts["off"]);
	EXPECT_TRUE(d.eventLog.empty());
	EXPECT_FALSE(d.eventLogComplete);
}

// Both open "level" events end together by name; the result map replaces their parameters, and
// "other" stays open.
TEST_F(SessionTest, TimedEventsEndByNameAndAtTheSessionEnd)
{
	auto s = start();
	s->recordEvent("level", nullptr, true);
	s->recordEvent("level", params(1), true);
	s->recordEvent("other", nullptr, true);
	advanceMillis(2000);
	const AnalyticsSession::Parameters result = {{"score", "10"}};
	s->endTimedEvent("level", &result);
	AnalyticsSessionData d = s->snapshot();
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(2000, d.eventLog[i].duration());
		EXPECT_EQ(result, d.eventLog[i].parameters());
		EXPECT_FALSE(d.eventLog[i].automaticallyEnded());
	}
	EXPECT_TRUE(d.eventLog[2].isUnterminated());

	// A pause ends the open one automatically; a later end moves it along.
	advanceMillis(1000);
	s->pauseSession();
	s->endSessionAndSend(false, false);
	d = s->snapshot();
	EXPECT_EQ(3000, d.eventLog[2].duration());
	EXPECT_TRUE(d.eventLog[2].automaticallyEnded());
	EXPECT_EQ(2000, d.eventLog[0].duration());
	// The pause's end time is on disk at once.
	ASSERT_TRUE(currentFile());
	EXPECT_EQ(d.endTime, currentFile()->endTime);

	advanceMillis(4000);
	s->resumeSession();
	EXPECT_EQ(4000, s->snapshot().totalPauseIntervalMillis);
	EXPECT_FALSE(s->snapshot().pauseTime);
	advanceMillis(1000);
	s->endSessionAndSend(false, false);
	// 8000 is all the clock time since "other" began, 2000 + 1000 + 4000 + 1000, so the paused
	// 4000 ms counts toward its duration.
	EXPECT_EQ(8000, s->snapshot().eventLog[2].duration());
	// With no pause open, resuming adds nothing to the total pause interval.
	s->resumeSession(); // no pause: nothing changes
	EXPECT_EQ(4000, s->snapshot().totalPauseIntervalMillis);
}

// Eleven errors are recorded, but only the first ten are kept; totalErrorCount still counts all
// eleven.
TEST_F(SessionTest, Errors)
{
	auto s = start();
	const lang::Exception e(lang::Format("bad {0}", "thing"));
	s->recordError("id", "msg", &e);
	const std::runtime_error r("broken");
	s->recordError("id2", "", &r);
	const std::error_code code = std::make_error_code(std::errc::no_such_file_or_directory);
	s->recordError("id3", "m", &code);
	// The cast picks the std::exception overload, so a null exception of that kind gives "nil".
	s->recordError("id4", "m", static_cast<const std::exception*>(nullptr));
	for (int i = 0; i < 7; ++i)
		s->recordErrorWithString("more", "", "");
	const AnalyticsSessionData d = s->snapshot();
	EXPECT_EQ(11, d.totalErrorCount);
	ASSERT_EQ(10u, d.errors.size());
	// Engine exceptions have no run-time type: their static one names them.
	EXPECT_EQ("lang::Throwable: bad thing", d.errors[0].exception);
	EXPECT_EQ("std::runtime_error: broken", d.errors[1].exception);
	// An error_code is shown as its message, then a colon, then its category name.
	EXPECT_EQ("No such file or directory: generic", d.errors[2].exception);
	EXPECT_EQ("nil", d.errors[3].exception);
	for (size_t i = 0; i < d.errors.size(); ++i)
		EXPECT_EQ(static_cast<int64_t>(i + 1), d.errors[i].sequence);
	// Errors save at once.
	EXPECT_EQ(11, currentFile()->totalErrorCount);
}

// setGender maps only lowercase "m" to 1 and "f" to 0; every other string, including "M", "" and
// "male", gives -1.
TEST_F(SessionTest, UserFacts)
{
	auto s = start();
	EXPECT_EQ("", s->userID());
	s->setUserID("player");
	EXPECT_EQ("player", s->userID());

	const std::pair<const char*, int> genders[] = {{"m", 1}, {"f", 0}, {"M", -1}, {"", -1}, {"male", -1}};
	for (const auto& g : genders)
	{
		s->setGender(g.first);
		EXPECT_EQ(g.second, s->snapshot().gender) << g.first;
	}

	// Ages 0 and 151 are both refused and leave age unset, while 150 is accepted.
	s->setAge(0);
	s->setAge(151);
	EXPECT_FALSE(s->snapshot().age);
	s->setAge(150);
	ASSERT_TRUE(s->snapshot().age);
	// The age is kept as a microsecond timestamp; dividing by 1000000 gives seconds for
	// localtime_r, which should show midnight on 1 January, 150 years before the current local
	// year.
	const time_t born = static_cast<time_t>(*s->snapshot().age / 1000000);
	tm t;
	localtime_r(&born, &t);
	const time_t nowSeconds = static_cast<time_t>(Clock::now() / 1000000);
	tm n;
	localtime_r(&nowSeconds, &n);
	EXPECT_EQ(n.tm_year - 150, t.tm_year);
	EXPECT_EQ(0, t.tm_mon);
	EXPECT_EQ(1, t.tm_mday);
	EXPECT_EQ(0, t.tm_hour);

	struct Location
	{
		double in;
		double out;
	};
	// Values are cut toward zero to three decimals (48.85679 becomes 48.856, -0.0019 becomes
	// -0.001), clamped to the int32 range counted in thousandths, and NaN becomes 0.
	const Location locations[] = {{48.85679, 48.856}, {-0.0019, -0.001}, {1e300, 2147483.647}, {-1e300, -2147483.648}, {NAN, 0}};
	for (const Location& l : locations)
		EXPECT_DOUBLE_EQ(l.out, AnalyticsSession::reduceLocationPrecision(l.in)) << l.in;
	// setLocation saves at once, so the reduced latitude can be read back from disk with no
	// explicit save.
	s->setLocation(48.85679, 2.0, 10.0f, -5.0f);
	EXPECT_DOUBLE_EQ(48.856, currentFile()->latitude);
	EXPECT_FLOAT_EQ(7.5f, currentFile()->accuracy);
}

// A page view counts only when more than 300 ms have passed since the last counted one: 300 ms
// adds nothing, and 310 ms adds one.
TEST_F(SessionTest, PageViewsNeedMoreThan300ms)
{
	auto s = start();
	s->maybeIncrementPageView();
	advanceMillis(300);
	s->maybeIncrementPageView();
	EXPECT_EQ(1, s->pageViewCount());
	advanceMillis(10);
	s->maybeIncrementPageView();
	EXPECT_EQ(2, s->pageViewCount());
	// Moving the microsecond clock back by 5 s does not count a view, so going backwards in time
	// never passes the threshold.
	Clock::now() -= 5000000;
	s->maybeIncrementPageView();
	EXPECT_EQ(2, s->pageViewCount());
}

// endSession closes the session, clears the current session, deletes its file and stores exactly
// one record, whose length is the 1500 ms that passed.
TEST_F(SessionTest, ClosingKeepsOneRecordAndNeverWritesAgain)
{
	auto s = start();
	s->recordEvent("e", nullptr);
	advanceMillis(1500);
	s->endSession();
	EXPECT_TRUE(s->closed());
	EXPECT_FALSE(AnalyticsSession::currentSession());
	EXPECT_FALSE(AnalyticsFiles::exists(AnalyticsSession::currentSessionFilePath()));
	std::vector<DecodedRecord> saved = savedRecords();
	ASSERT_EQ(1u, saved.size());
	EXPECT_EQ(1, saved[0].version);
	EXPECT_EQ("2.0", saved[0].appVersion);
	EXPECT_EQ(1500, saved[0].length);
	EXPECT_EQ(0, saved[0].crashed);
	ASSERT_EQ(1u, saved[0].events.size());

	// Nothing of a closed session reaches the disk again.
	s->recordErrorWithString("late", "", "");
	// A closed session refuses to save, and saveSession writes neither a current file nor another
	// record.
	EXPECT_FALSE(s->saveToDisk());
	s->saveSession();
	EXPECT_FALSE(AnalyticsFiles::exists(AnalyticsSession::currentSessionFilePath()));
	EXPECT_EQ(1u, AnalyticsSession::savedSessions().size());

	// The same record again (same version, app version, start) is not kept twice.
	EXPECT_TRUE(AnalyticsSession::addRecordToSavedSessions(s->data()));
	EXPECT_EQ(1u, AnalyticsSession::savedSessions().size());
}

TEST_F(SessionTest, OldestSavedSessionsGo)
{
	start();
	std::vector<Bytes> records;
	for (int i = 0; i < 50; ++i)
	{
		advanceMillis(1);
		// The 1 ms steps give each record its own start time, so none is treated as a duplicate of
		// another.
		records.push_back(std::make_shared<AnalyticsSession>("k", "v")->data());
	}
	ASSERT_TRUE(AnalyticsSession::setSavedSessions(records));
	advanceMillis(1);
	// Ending the current session adds a 51st record, which pushes out the oldest: records[0] goes,
	// records[1] moves to the front and the new "2.0" record goes last.
	AnalyticsSession::currentSession()->endSession();
	std::vector<Bytes> saved = AnalyticsSession::savedSessions();
	ASSERT_EQ(50u, saved.size());
	EXPECT_EQ(records[1], saved[0]);
	EXPECT_EQ("2.0", DecodedRecord::decode(saved.back()).appVersion);

	// A limit below one is raised to one.
	AnalyticsSession::setMaxSessions(0);
	EXPECT_EQ(1, AnalyticsSession::maxSessions());
	std::vector<Bytes> list = records;
	// The trim leaves one record in both the returned list and the list passed in, and it keeps
	// the newest record.
	EXPECT_EQ(1u, AnalyticsSession::removeOldSessionsIfNecessary(list).size());
	EXPECT_EQ(records.back(), list[0]);
}

TEST_F(SessionTest, ArchiveVersions)
{
	auto s = start();
	s->recordEvent("a", params(2), true);
	s->recordErrorWithString("e", "m", "x");
	s->setUserID("u");
	s->setAge(30);
	s->recordAdImpression(bytesOf({1, 2}));
	s->saveToDisk();
	const AnalyticsSessionData original = s->snapshot();
	std::optional<AnalyticsSessionData> back = currentFile();
	ASSERT_TRUE(back);
	cJSON* a = original.toJSON();
	cJSON* b = back->toJSON();
	// The saved file decodes to the same JSON as the in-memory snapshot, key case included.
	EXPECT_TRUE(cJSON_Compare(a, b, true));
	cJSON_Delete(b);

	for (int version : {0, 1, 2})
	{
		// Serialization versions 0 and 1 are accepted, and 2 makes fromJSON return nothing.
		cJSON_ReplaceItemInObject(a, "serializationVersion", cJSON_CreateNumber(version));
		EXPECT_EQ(version != 2, AnalyticsSessionData::fromJSON(a).has_value()) << version;
	}
	cJSON_Delete(a);

	// Restored sessions have their switches off.
	AnalyticsSession restored(*back);
	EXPECT_FALSE(restored.eventLoggingEnabled());
	EXPECT_FALSE(restored.sessionReportsOnCloseEnabled());
	EXPECT_FALSE(restored.sessionReportsOnPauseEnabled());
}

TEST_F(SessionTest, ASaveTheWriterCouldNotMakeIsMadeAgain)
{
	auto s = start();
	// Each flush makes sure the pending write has been carried out before the file or changed() is
	// checked.
	io::FileWriter::flush();
	const std::string path = AnalyticsSession::currentSessionFilePath();
	// A folder in the file's place: the writer's rename fails and the old record stays.
	ASSERT_EQ(0, ::unlink(path.c_str()));
	ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
	s->recordEvent("a", nullptr);
	s->saveIfChanged();
	io::FileWriter::flush();
	EXPECT_TRUE(s->changed()) << "a failed save was taken as made";
	ASSERT_EQ(0, ::rmdir(path.c_str()));
	// Once the folder is gone, the change still pending from the failed save is written, and
	// changed() clears.
	s->saveIfChanged();
	io::FileWriter::flush();
	EXPECT_FALSE(s->changed());
	std::optional<AnalyticsSessionData> back = currentFile();
	ASSERT_TRUE(back);
	EXPECT_EQ(1u, back->eventLog.size());
}

// On a full disk the session's saves are tried again every few seconds: the failure is said
// once, and again only after a save got through in between.
TEST_F(SessionTest, AFullDiskIsSaidOnceUntilASaveSucceeds)
{
	auto s = start();
	io::FileWriter::flush();
	const std::string path = AnalyticsSession::currentSessionFilePath();
	// This is the only line the tests expect to be printed for a full disk.
	const std::string line = "Failed to save " + path + " (write: No space left on device); the previous version stays\n";
	const auto saves = [&](int count) {
		for (int i = 0; i < count; ++i)
		{
			s->recordEvent("e" + std::to_string(i), nullptr);
			s->saveIfChanged();
			io::FileWriter::flush();
		}
	};
	// Standard output is captured so the test can count how many failure lines are printed.
	testing::internal::CaptureStdout();
	{
		// The FullDisk scope makes every save inside it fail; ten failures in a row print the line
		// only once.
		support::FullDisk full(AnalyticsSession::filePathDirectory());
		saves(10);
	}
	// One successful save in between lets the next failure run be reported again, so the output
	// holds the line exactly twice.
	saves(1);
	EXPECT_FALSE(s->changed());
	{
		support::FullDisk full(AnalyticsSession::filePathDirectory());
		saves(5);
	}
	EXPECT_EQ(line + line, testing::internal::GetCapturedStdout());
}

TEST_F(SessionTest, UnfinishedSessionOfACrashedProcessIsSavedNextStart)
{
	// Starts the session as start() does, records "Game crashed" with params(1), and crashes once
	// the save is on disk.
	const int status = runChild("crashed-session");
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the crashing child ended with status " << status;

	// After the restart, start() finds the crashed process's current file and stores it as a
	// record with crashed set, while the new session begins with an empty log.
	restart();
	advanceMillis(1);
	auto s = start();
	std::vector<DecodedRecord> saved = savedRecords();
	ASSERT_EQ(1u, saved.size());
	EXPECT_EQ(1, saved[0].crashed);
	ASSERT_EQ(1u, saved[0].events.size());
	EXPECT_EQ("Game crashed", saved[0].events[0].name);
	EXPECT_FALSE(s->crashed());
	EXPECT_EQ(0u, s->snapshot().eventLog.size());

	// Ended between keeping the record and deleting the file: kept once only.
	s->recordEvent("x", nullptr);
	const Bytes record = s->data();
	ASSERT_TRUE(AnalyticsSession::addRecordToSavedSessions(record));
	s->saveIfChanged();
	restart();
	start();
	EXPECT_EQ(2u, AnalyticsSession::savedSessions().size());
}

TEST_F(SessionTest, UnreadableCurrentFileIsDropped)
{
	start();
	const std::string path = AnalyticsSession::currentSessionFilePath();
	restart();
	// An unparseable current file produces no saved record, and the new session writes a fresh
	// current file that can be read.
	ASSERT_TRUE(AnalyticsFiles::writeFile(path, "{not json"));
	auto s = start();
	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
	EXPECT_TRUE(currentFile());
}

TEST_F(SessionTest, DamagedSavedRecordsAreMovedAside)
{
	start();
	const std::string path = AnalyticsSession::sessionsFilePath();
	const std::string junk = "[\"AAAA\", 17]";
	// A damaged sessions file reads as empty and is renamed to ".bad"; a second damaged file goes
	// to ".bad.2", so the first copy is not overwritten.
	ASSERT_TRUE(AnalyticsFiles::writeFile(path, junk));
	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
	EXPECT_EQ(junk, AnalyticsFiles::readFile(path + ".bad").value_or(""));
	EXPECT_FALSE(AnalyticsFiles::exists(path));

	AnalyticsSession::currentSession()->endSession();
	EXPECT_EQ(1u, AnalyticsSession::savedSessions().size());
	ASSERT_TRUE(AnalyticsFiles::writeFile(path, "garbage"));
	EXPECT_TRUE(AnalyticsSession::savedSessions().empty());
	EXPECT_EQ(junk, AnalyticsFiles::readFile(path + ".bad").value_or(""));
	EXPECT_EQ("garbage", AnalyticsFiles::readFile(path + ".bad.2").value_or(""));
}

TEST_F(SessionTest, WriteCutShortKeepsTheOldFile)
{
	const std::string dir = m_root + "/cut";
	ASSERT_TRUE(AnalyticsFiles::makeDirectories(dir));
	const std::string path = dir + "/file";
	ASSERT_TRUE(AnalyticsFiles::writeFileAndWait(path, "old contents"));
	// The child writes 100000 bytes over it with files limited to 4096.
	const int status = runChild("cut-write", path);
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(0, WEXITSTATUS(status)) << "the cut write reported success";
	EXPECT_EQ("old contents", AnalyticsFiles::readFile(path).value_or(""));
	EXPECT_EQ(std::vector<std::string>{"file"}, filesIn(dir));
}

TEST_F(SessionTest, FilesAndTheirFolder)
{
	EXPECT_EQ(static_cast<int32_t>(0x811C9DC5u), AnalyticsSession::fileKeyHash(""));
	EXPECT_EQ(static_cast<int32_t>(0xE40C292Cu), AnalyticsSession::fileKeyHash("a"));
	start();
	const std::string hash = std::to_string(AnalyticsSession::fileKeyHash("KEY 1"));
	const std::string library = m_root + "/data/game/AnalyticsFiles";
	// Each file name puts the key hash before a suffix, and the initial-timestamp file has no
	// "_89" part.
	EXPECT_EQ(library + "/.analyticsCurrent" + hash + "_89.archive", AnalyticsSession::currentSessionFilePath());
	EXPECT_EQ(library + "/.analyticsStored" + hash + "_89.archive", AnalyticsSession::sessionsFilePath());
	EXPECT_EQ(library + "/.initialTimestamp" + hash + ".archive", AnalyticsSession::initialTimestampFilePath());
	EXPECT_EQ(library + "/.analyticsAdStateCallbacks" + hash + "_89.archive", AnalyticsSession::adStateCallbacksFilePath());
	// A file of the older name is found again.
	ASSERT_TRUE(AnalyticsFiles::writeFile(library + "/analyticsSent" + hash + "_89.archive", ""));
	EXPECT_EQ(library + "/analyticsSent" + hash + "_89.archive", AnalyticsSession::sessionSentFilePath());
	EXPECT_TRUE(AnalyticsSession::sentSession());

	// Setting the system version to "5.0" moves the folder under cache, where no marker exists
	// yet.
	analytics::AnalyticsUtil::setSystemVersion("5.0");
	EXPECT_EQ(m_root + "/cache/game", AnalyticsSession::filePathDirectory());
	EXPECT_FALSE(AnalyticsSession::sentSession());
	AnalyticsSession::setSentSession();
	EXPECT_TRUE(AnalyticsSession::sentSession());
}

TEST_F(SessionTest, RecordingWhileAnotherThreadSavesAndWritesRecords)
{
	auto s = start();
	std::atomic<bool> done(false);
	// The second thread keeps saving and encoding while the main thread records events, so both
	// paths run alongside recording.
	std::thread writer([&] {
		while (!done)
		{
			s->saveIfChanged();
			DecodedRecord::decode(s->data());
		}
	});
	// Half of the 2000 events are timed; the endTimedEvent call after the loop closes those still
	// open before the final save.
	for (int i = 0; i < 2000; ++i)
		s->recordEvent("tick", params(3), i % 2 == 0);
	s->endTimedEvent("tick", nullptr);
	done = true;
	writer.join();
	s->saveIfChanged();
	EXPECT_EQ(2000, currentFile()->eventCounts["tick"]);
	// The count reaches 2000, but the log keeps only 1000 entries because of the log's cap.
	EXPECT_EQ(1000u, currentFile()->eventLog.size());
}

namespace
{
// Counts calls to the sender and is reset before each case.
int g_sends = 0;
void countSend()
{
	++g_sends;
}
}

TEST_F(SessionTest, EndOfSessionSendOnlyWhenAskedAndEnabled)
{
	AnalyticsSession::setEndOfSessionSender(&countSend);
	struct Case
	{
		bool reportsOnClose, send, remove;
		int sends;
	};
	// The sender runs only when send is asked for and reports-on-close is enabled, and remove
	// alone decides whether the session closes and stops being current.
	const Case cases[] = {{true, true, true, 1}, {false, true, true, 0}, {true, false, false, 0}, {true, true, false, 1}};
	for (const Case& c : cases)
	{
		g_sends = 0;
		auto s = start();
		s->setSessionReportsOnCloseEnabled(c.reportsOnClose);
		s->endSessionAndSend(c.send, c.remove);
		EXPECT_EQ(c.sends, g_sends);
		EXPECT_EQ(c.remove, s->closed());
		EXPECT_EQ(!c.remove, AnalyticsSession::currentSession() == s);
		// Moving the clock gives each new session its own start time.
		advanceMillis(1);
	}
}
