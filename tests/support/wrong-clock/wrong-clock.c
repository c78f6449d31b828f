/* LD_PRELOAD shim standing in for a wrong wall clock (a machine whose date was set back, a
 * battery-less clock before the network set it): the wall clock the program reads through
 * clock_gettime(CLOCK_REALTIME...), gettimeofday and time is WRONG_CLOCK_SECONDS seconds off
 * (negative: behind). The files it writes keep the kernel's own times. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static long long offset(void)
{
	static int read = 0;
	static long long seconds = 0;
	if (!read)
	{
		const char* text = getenv("WRONG_CLOCK_SECONDS");
		seconds = text && *text ? atoll(text) : 0;
		read = 1;
	}
	return seconds;
}

int clock_gettime(clockid_t clock, struct timespec* ts)
{
	static int (*next)(clockid_t, struct timespec*) = NULL;
	if (!next)
		next = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
	const int result = next(clock, ts);
	if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
		ts->tv_sec += (time_t)offset();
	return result;
}

int gettimeofday(struct timeval* restrict tv, void* restrict zone)
{
	static int (*next)(struct timeval*, void*) = NULL;
	if (!next)
		next = (int (*)(struct timeval*, void*))dlsym(RTLD_NEXT, "gettimeofday");
	const int result = next(tv, zone);
	if (result == 0)
		tv->tv_sec += (time_t)offset();
	return result;
}

time_t time(time_t* out)
{
	static time_t (*next)(time_t*) = NULL;
	if (!next)
		next = (time_t (*)(time_t*))dlsym(RTLD_NEXT, "time");
	const time_t now = next(NULL) + (time_t)offset();
	if (out)
		*out = now;
	return now;
}
