// The client's files go through the engine's writer: a frame that records something never waits
// for the disk, and what it reads, tests and removes is the latest it saved.
#include "AnalyticsTestSupport.h"
#include "AnalyticsFiles.h"
#include <analytics/AnalyticsSession.h>
#include <cjson/cJSON.h>
#include <support/SyncRecorder.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using analytics::AnalyticsFiles;
using analytics::AnalyticsSession;
using analytics::AnalyticsSessionData;
using namespace analytics_test;

namespace
{
bool onDisk(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> eventsIn(const std::optional<std::string>& text)
{
	std::vector<std::string> names;
	if (!text)
		return names;
	cJSON* json = cJSON_ParseWithLength(text->data(), text->size());
	if (const std::optional<AnalyticsSessionData> data = AnalyticsSessionData::fromJSON(json))
	{
		for (const analytics::AnalyticsEvent& e : data->eventLog)
			names.push_back(e.name());
	}
	cJSON_Delete(json);
	return names;
}

using FilesTest = AnalyticsTest;
}

// A session starts and records an event at level load: both return while the disk holds the
// file's sync, and the client reads back what it saved.
TEST_F(FilesTest, ASessionDoesNotWaitForTheDisk)
{
	std::string path;
	{
		support::HeldFileSyncs disk;
		const auto s = AnalyticsSession::createActiveAnalyticsSession("KEY", "1.0");
		s->recordEvent("level", nullptr);
		s->saveIfChanged();
		ASSERT_TRUE(disk.waitForSyncs(1));
		path = AnalyticsSession::currentSessionFilePath();
		EXPECT_FALSE(onDisk(path));
		EXPECT_TRUE(AnalyticsFiles::exists(path));
		EXPECT_EQ(std::vector<std::string>{"level"}, eventsIn(AnalyticsFiles::readFile(path)));
	}
	io::FileWriter::flush();
	std::ifstream file(path);
	const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	EXPECT_EQ(std::vector<std::string>{"level"}, eventsIn(bytes));
}

// A file removed while a version of it is still at the disk stays removed, and the client sees
// it gone at once.
TEST_F(FilesTest, ARemoveAfterAQueuedWriteLeavesNoFile)
{
	const std::string dir = AnalyticsSession::filePathDirectory();
	const std::string path = dir + "/analyticsResponse1";
	{
		support::HeldFileSyncs disk;
		EXPECT_TRUE(AnalyticsFiles::writeFile(path, "{}"));
		ASSERT_TRUE(disk.waitForSyncs(1));
		EXPECT_TRUE(AnalyticsFiles::remove(path));
		EXPECT_FALSE(AnalyticsFiles::exists(path));
		EXPECT_FALSE(AnalyticsFiles::readFile(path));
	}
	io::FileWriter::flush();
	EXPECT_FALSE(onDisk(path));
	EXPECT_FALSE(AnalyticsFiles::exists(path));
}
