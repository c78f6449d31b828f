// LD_PRELOAD shim standing in for a slow disk (a busy disk, a USB stick, a network home):
// every fsync and fdatasync of a file or folder takes SLOW_SYNC_MS (default 200) milliseconds
// longer (one of a pipe or socket fails at once, as it does on any disk). With
// SLOW_SYNC_LOG set it also appends one line per event to that file, for the measuring
// program: "frame <ns>" at each presented headless frame (the view's glFlush, which the
// engine looks up through eglGetProcAddress), "sync <ns> <tid> <path>" as each sync begins and
// "synced <ns> <tid> <path>" as it ends. With SLOW_SYNC_WAITS set too, every wait of the main
// thread for a mutex or a condition variable that takes over a millisecond adds
// "wait <begin ns> <end ns> mutex|condition": what a long frame waited on.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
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

// Opened before main: the wrappers of the locks below may run before any static is made.
int s_log = -1;
bool s_waits = false;

__attribute__((constructor)) void openLog()
{
	const char* path = std::getenv("SLOW_SYNC_LOG");
	s_log = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
	const char* waits = std::getenv("SLOW_SYNC_WAITS");
	s_waits = s_log >= 0 && waits && *waits;
}

int logFile()
{
	return s_log;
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
	const int result = next(fd);
	record("synced", fd);
	return result;
}

extern "C" int fdatasync(int fd)
{
	static const auto next = real<int (*)(int)>("fdatasync");
	record("sync", fd);
	delay(fd);
	const int result = next(fd);
	record("synced", fd);
	return result;
}

namespace
{
__thread int t_main = -1;

bool timedThread()
{
	if (!s_waits)
		return false;
	if (t_main < 0)
		t_main = syscall(SYS_gettid) == getpid();
	return t_main == 1;
}

void recordWait(long long begin, const char* kind)
{
	const long long end = nowNanos();
	if (end - begin < 1000000)
		return;
	char line[96];
	const int n = std::snprintf(line, sizeof line, "wait %lld %lld %s\n", begin, end, kind);
	if (write(s_log, line, static_cast<size_t>(n)) < 0)
		return;
}

// Looked up at the first call, without a static's guard (which may take a lock itself).
template <class F> F next(F& f, const char* name)
{
	if (!f)
		f = real<F>(name);
	return f;
}

int (*s_lock)(pthread_mutex_t*) = nullptr;
int (*s_wait)(pthread_cond_t*, pthread_mutex_t*) = nullptr;
int (*s_timedWait)(pthread_cond_t*, pthread_mutex_t*, const timespec*) = nullptr;
int (*s_clockWait)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*) = nullptr;
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
	const auto f = next(s_lock, "pthread_mutex_lock");
	if (!timedThread())
		return f(mutex);
	const long long begin = nowNanos();
	const int result = f(mutex);
	recordWait(begin, "mutex");
	return result;
}

extern "C" int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
	const auto f = next(s_wait, "pthread_cond_wait");
	if (!timedThread())
		return f(condition, mutex);
	const long long begin = nowNanos();
	const int result = f(condition, mutex);
	recordWait(begin, "condition");
	return result;
}

extern "C" int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
{
	const auto f = next(s_timedWait, "pthread_cond_timedwait");
	if (!timedThread())
		return f(condition, mutex, until);
	const long long begin = nowNanos();
	const int result = f(condition, mutex, until);
	recordWait(begin, "condition");
	return result;
}

extern "C" int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* until)
{
	const auto f = next(s_clockWait, "pthread_cond_clockwait");
	if (!timedThread())
		return f(condition, mutex, clock, until);
	const long long begin = nowNanos();
	const int result = f(condition, mutex, clock, until);
	recordWait(begin, "condition");
	return result;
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
