/* wait-line SECONDS COUNT PATTERN FILE: waits until FILE holds COUNT lines matching PATTERN (a basic
 * regular expression, as grep takes it), for at most SECONDS of real time. Exit status 0 once they
 * are there, 1 when the time ran out, 2 on a usage or system error.
 *
 * The test scripts used to poll with grep and sleep every 50 ms: two process starts a poll, while a
 * game under AddressSanitizer took its time to print a line, cost most of a core on a loaded machine.
 * This reads only what the file gained, when inotify says its folder changed (and once a second in
 * case a change went unreported). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static regex_t pattern;
static char* line;          /* the current line so far (complete lines are matched as they end) */
static size_t lineLength, lineCapacity;
static long matched;        /* complete lines that matched */
static off_t offset;        /* how much of the file has been read */
static dev_t device;
static ino_t inode;

static double now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

static int lineMatches(void)
{
	/* A NUL inside a line ends what is matched of it; logs hold none. */
	line[lineLength] = '\0';
	return regexec(&pattern, line, 0, NULL, 0) == 0;
}

static void append(const char* bytes, size_t n)
{
	if (lineLength + n + 1 > lineCapacity)
	{
		lineCapacity = (lineLength + n + 1) * 2;
		line = realloc(line, lineCapacity);
		if (!line)
		{
			perror("wait-line");
			exit(2);
		}
	}
	memcpy(line + lineLength, bytes, n);
	lineLength += n;
}

/* Reads what FILE gained since the last call; returns the lines that match, the unfinished last
 * line included. A file replaced or made shorter is read again from its start. */
static long scan(const char* file)
{
	int fd = open(file, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	struct stat st;
	if (fstat(fd, &st) == 0 && (st.st_dev != device || st.st_ino != inode || st.st_size < offset))
	{
		device = st.st_dev;
		inode = st.st_ino;
		offset = 0;
		matched = 0;
		lineLength = 0;
	}
	char buffer[65536];
	ssize_t n;
	while ((n = pread(fd, buffer, sizeof buffer, offset)) > 0)
	{
		offset += n;
		const char* start = buffer;
		const char* end = buffer + n;
		const char* newline;
		while ((newline = memchr(start, '\n', (size_t)(end - start))) != NULL)
		{
			append(start, (size_t)(newline - start));
			matched += lineMatches();
			lineLength = 0;
			start = newline + 1;
		}
		append(start, (size_t)(end - start));
	}
	close(fd);
	return matched + (lineLength > 0 && lineMatches());
}

int main(int argc, char** argv)
{
	if (argc != 5)
	{
		fprintf(stderr, "usage: wait-line SECONDS COUNT PATTERN FILE\n");
		return 2;
	}
	const double seconds = atof(argv[1]);
	const long count = atol(argv[2]);
	const char* file = argv[4];
	int status = regcomp(&pattern, argv[3], REG_NOSUB);
	if (status != 0)
	{
		char message[256];
		regerror(status, &pattern, message, sizeof message);
		fprintf(stderr, "wait-line: bad pattern \"%s\": %s\n", argv[3], message);
		return 2;
	}
	append("", 0);

	/* The folder is watched, not the file: the file may not be there yet, or be replaced. */
	char folder[PATH_MAX];
	snprintf(folder, sizeof folder, "%s", file);
	char* slash = strrchr(folder, '/');
	if (!slash)
		snprintf(folder, sizeof folder, ".");
	else if (slash == folder)
		folder[1] = '\0';
	else
		*slash = '\0';
	int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	if (watch >= 0 && inotify_add_watch(watch, folder, IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
	{
		close(watch);
		watch = -1;
	}

	const double deadline = now() + seconds;
	for (;;)
	{
		/* The folder was watched before the first read: a change after any read wakes the wait. */
		if (scan(file) >= count)
			return 0;
		const double left = deadline - now();
		if (left <= 0)
			return 1;
		int timeout = left < 1.0 ? (int)(left * 1000) + 1 : 1000;
		if (watch < 0)
			timeout = timeout < 50 ? timeout : 50;
		struct pollfd p = {watch, POLLIN, 0};
		if (poll(&p, watch >= 0 ? 1 : 0, timeout) > 0)
		{
			char events[4096];
			while (read(watch, events, sizeof events) > 0)
			{
			}
		}
	}
}
