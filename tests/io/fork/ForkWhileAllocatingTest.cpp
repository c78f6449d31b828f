// A child of fork runs none of the writer's work in its fork handler: another thread may hold the
// allocator's lock when the process forks, and a child that execs at once (a library spawning a
// helper: GLib's D-Bus lookup under WebKit does) would wait on that lock for ever, its parent
// with it. This program replaces the allocator to hold its lock across a fork.
#include <io/FileWriter.h>
#include <support/TempDir.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// While set, every allocation passes through the lock, as an allocator's own would.
std::atomic<bool> g_guarded{false};
std::mutex g_allocatorLock;

void* allocate(std::size_t size)
{
	if (g_guarded.load())
		std::lock_guard<std::mutex> guard(g_allocatorLock);
	if (void* block = std::malloc(size ? size : 1))
		return block;
	throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept
{
	try
	{
		return allocate(size);
	}
	catch (...)
	{
		return nullptr;
	}
}
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

TEST(FileWriterFork, AChildForkedWhileAnotherThreadAllocatesEndsAtOnce)
{
	support::TempDir tmp;
	// The writer runs: a save is done and more come after the fork.
	ASSERT_TRUE(io::FileWriter::write(tmp / "state.json", "saved").wait());

	std::atomic<int> stage{0};
	std::thread allocating([&] {
		g_allocatorLock.lock();
		stage = 1;
		while (stage.load() != 2)
			std::this_thread::yield();
		g_allocatorLock.unlock();
	});
	while (stage.load() != 1)
		std::this_thread::yield();
	g_guarded = true;
	const pid_t child = fork();
	if (child == 0)
		_exit(0); // as a spawned helper's child does before its exec
	g_guarded = false;
	stage = 2;
	allocating.join();
	ASSERT_GT(child, 0);

	// The child's end is the event; the bound is only a hang guard.
	int status = 0;
	pid_t ended = 0;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
		usleep(1000);
	if (ended == 0)
	{
		kill(child, SIGKILL);
		waitpid(child, &status, 0);
	}
	ASSERT_EQ(child, ended) << "the child still waited on the allocator's lock after 60 s";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

	// The parent's writer goes on, and a child that saves gets a writer of its own.
	EXPECT_TRUE(io::FileWriter::write(tmp / "state.json", "saved again").wait());
	const pid_t saver = fork();
	if (saver == 0)
		_exit(io::FileWriter::write(tmp / "child.json", "from the child").wait() ? 0 : 1);
	ASSERT_EQ(saver, waitpid(saver, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ("from the child", support::readFile(tmp / "child.json"));
	EXPECT_EQ("saved again", support::readFile(tmp / "state.json"));
}
