#ifndef TESTS_PF_PFCHILD_H
#define TESTS_PF_PFCHILD_H

#include <pf/Folders.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

/**
 * Starts pf_test_child (child/PfChild.cpp) with `args`, a start of the game of its own: exec'd, so
 * nothing of this process's state reaches it. Its standard output goes to `log` when given;
 * `beforeExec` runs in the forked child first (only calls safe after a fork) and ends it with its
 * nonzero result. The child's pid, or -1.
 */
inline pid_t startPfChild(const std::vector<std::string>& args, const std::string& log = std::string(), const std::function<int()>& beforeExec = nullptr)
{
	// Made before the fork: the child only calls what is safe there.
	std::vector<std::string> words = args;
	words.insert(words.begin(), PF_TEST_CHILD);
	std::vector<char*> argv;
	for (std::string& w : words)
		argv.push_back(&w[0]);
	argv.push_back(nullptr);
	std::fflush(stdout);
	const pid_t pid = fork();
	if (pid == 0)
	{
		if (!log.empty())
		{
			const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
			if (out < 0 || dup2(out, 1) < 0)
				_exit(90);
		}
		const int code = beforeExec ? beforeExec() : 0;
		if (code != 0)
			_exit(code);
		execv(argv[0], argv.data());
		_exit(127);
	}
	return pid;
}

/** As startPfChild, waiting for its end: its exit code, 128 + the signal that ended it, or -1. */
inline int runPfChild(const std::vector<std::string>& args, const std::string& log = std::string(), const std::function<int()>& beforeExec = nullptr)
{
	const pid_t pid = startPfChild(args, log, beforeExec);
	int status = 0;
	if (pid < 0 || waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/**
 * The test has held its state folder's lock since it first used a service there; a child that is
 * the next start of the game takes it. The test takes it again at its next read of the state.
 */
inline void passStateLock(const std::string& stateFolder)
{
	pf::Folders::releaseLock(stateFolder);
}

#endif
