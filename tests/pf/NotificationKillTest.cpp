// A game killed the moment a schedule or cancel returned, while the notifications' whole file is
// still with the writer: the next start finds what the call reported done. The child is a program
// of its own (exec), so nothing of this process's state reaches it.
#include "PfTestSupport.h"
#include <io/FileWriter.h>
#include <pf/LocalNotifications.h>
#include <algorithm>
#include <csignal>
#include <iostream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pf;

namespace
{
// Only a hang guard: a child answers within milliseconds, or after its own minute-long wait for the held sync.
constexpr int kHangGuardMillis = 120000;

std::vector<std::string> pendingNames()
{
	std::vector<std::string> out;
	for (const LocalNotifications::Pending& p : LocalNotifications::pending())
		out.push_back(p.eventName);
	return out;
}
}

class NotificationKillTest : public PfTest
{
protected:
	// Runs the child, kills it once it answered; its answer ('1' when the call returned true), or 0.
	char killAfterCall(const std::string& mode, const std::string& name)
	{
		int answer[2];
		if (pipe(answer) != 0)
			return 0;
		const std::string home = m_home.path();
		const std::string fd = std::to_string(answer[1]);
		const pid_t pid = fork();
		if (pid == 0)
		{
			close(answer[0]);
			execl(PF_NOTIFICATION_KILL_CHILD, PF_NOTIFICATION_KILL_CHILD, home.c_str(), mode.c_str(), name.c_str(), fd.c_str(), static_cast<char*>(nullptr));
			_exit(127);
		}
		close(answer[1]);
		char said = 0;
		pollfd ready = {answer[0], POLLIN, 0};
		if (pid < 0 || poll(&ready, 1, kHangGuardMillis) != 1 || read(answer[0], &said, 1) != 1)
			said = 0;
		close(answer[0]);
		if (pid > 0)
		{
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		return said;
	}
};

TEST_F(NotificationKillTest, AScheduleThatReturnedSurvivesAKillAtOnce)
{
	const int kKills = 20;
	for (int i = 1; i <= kKills; ++i)
		ASSERT_EQ('1', killAfterCall("schedule", "n" + std::to_string(i))) << "kill " << i;
	const std::vector<std::string> kept = pendingNames();
	int lost = 0;
	for (int i = 1; i <= kKills; ++i)
		lost += std::find(kept.begin(), kept.end(), "n" + std::to_string(i)) == kept.end();
	std::cout << "scheduled: " << kKills << " kills, " << lost << " lost" << std::endl;
	EXPECT_EQ(0, lost);
	ASSERT_EQ(kept.size(), static_cast<size_t>(kKills));
	EXPECT_EQ("later", LocalNotifications::pending().at(0).text);
}

// The notifications are scheduled by children too: the process that holds the state folder's lock
// is the one copy that may change them.
TEST_F(NotificationKillTest, ACancelThatReturnedSurvivesAKillAtOnce)
{
	const int kKills = 10;
	for (int i = 1; i <= kKills + 1; ++i)
		ASSERT_EQ('1', killAfterCall("schedule", "n" + std::to_string(i))) << "schedule " << i;
	for (int i = 1; i <= kKills; ++i)
		ASSERT_EQ('1', killAfterCall("cancel", "n" + std::to_string(i))) << "kill " << i;
	const std::vector<std::string> left = pendingNames();
	std::cout << "cancelled: " << kKills << " kills, " << left.size() - 1 << " came back" << std::endl;
	EXPECT_EQ(left, std::vector<std::string>{"n" + std::to_string(kKills + 1)});
}

TEST_F(NotificationKillTest, ACancelOfAllThatReturnedSurvivesAKillAtOnce)
{
	ASSERT_EQ('1', killAfterCall("schedule", "a"));
	ASSERT_EQ('1', killAfterCall("schedule", "b"));
	ASSERT_EQ('1', killAfterCall("cancelAll", ""));
	EXPECT_TRUE(pendingNames().empty());
}
