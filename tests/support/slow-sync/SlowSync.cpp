// LD_PRELOAD shim standing in for a slow disk (a busy disk, a USB stick, a network home):
// every fsync and fdatasync of a file or folder takes SLOW_SYNC_MS (default 200) milliseconds
// longer (one of a pipe or socket fails at once, as it does on any disk). With
// SLOW_SYNC_LOG set it also appends one line per event to that file, for the measuring
// program: "frame <ns>" at each presented headless frame (the view's glFlush, which the
// engine looks up through eglGetProcAddress) and "sync <ns> <tid> <path>" at each sync.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
long long nowNanos()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int logFile()
{
	static const int fd = [] {
		const char* path = std::getenv("SLOW_SYNC_LOG");
		return path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
	}();
	return fd;
}

void record(const char* what, int syncedFd = -1)
{
	const int fd = logFile();
	if (fd < 0)
		return;
	char path[512] = "";
	if (syncedFd >= 0)
	{
		char link[64];
		std::snprintf(link, sizeof link, "/proc/self/fd/%d", syncedFd);
		const ssize_t n = readlink(link, path, sizeof path - 1);
		path[n > 0 ? n : 0] = 0;
	}
	char line[700];
	const int n = std::snprintf(line, sizeof line, "%s %lld %ld %s\n", what, nowNanos(), static_cast<long>(syscall(SYS_gettid)), path);
	// One write of a short line to an O_APPEND file: lines from threads do not mix.
	if (write(fd, line, static_cast<size_t>(n)) < 0)
		return;
}

/** Only a sync that reaches a disk waits: one of a pipe or a socket is refused without one. */
void delay(int fd)
{
	struct stat st;
	if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
		return;
	const char* ms = std::getenv("SLOW_SYNC_MS");
	const long millis = ms && *ms ? std::atol(ms) : 200;
	timespec ts;
	ts.tv_sec = millis / 1000;
	ts.tv_nsec = (millis % 1000) * 1000000L;
	while (nanosleep(&ts, &ts) != 0)
	{
	}
}

template <class F> F real(const char* name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void (*s_realFlush)() = nullptr;

void recordedFlush()
{
	s_realFlush();
	record("frame");
}
}

extern "C" int fsync(int fd)
{
	static const auto next = real<int (*)(int)>("fsync");
	record("sync", fd);
	delay(fd);
	return next(fd);
}

extern "C" int fdatasync(int fd)
{
	static const auto next = real<int (*)(int)>("fdatasync");
	record("sync", fd);
	delay(fd);
	return next(fd);
}

extern "C" __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name)
{
	static const auto next = real<__eglMustCastToProperFunctionPointerType (*)(const char*)>("eglGetProcAddress");
	__eglMustCastToProperFunctionPointerType f = next(name);
	if (f && std::strcmp(name, "glFlush") == 0 && logFile() >= 0)
	{
		s_realFlush = reinterpret_cast<void (*)()>(f);
		return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&recordedFlush);
	}
	return f;
}
