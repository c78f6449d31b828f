// Compiled into every program that links the test support: the writer's queue is on disk after each
// test, so a save queued by one test neither lands in a scratch folder already removed (making it
// again) nor in the next test's files, and no test needs a flush of its own for that.
#include <io/FileWriter.h>
#include <support/TempDir.h>
#include <gtest/gtest.h>

namespace support
{
void waitForWriter()
{
	io::FileWriter::flush();
}

namespace
{
class WriterListener : public testing::EmptyTestEventListener
{
	void OnTestEnd(const testing::TestInfo&) override { waitForWriter(); }
};

const bool writerListenerRegistered = []
{
	testing::UnitTest::GetInstance()->listeners().Append(new WriterListener);
	return true;
}();
}
}
