#ifndef TESTS_SUPPORT_SYNCRECORDER_H
#define TESTS_SUPPORT_SYNCRECORDER_H

#include <string>
#include <vector>

// Every fsync of a test program that uses these passes through SyncRecorder.cpp first
// (the program's own fsync, which the engine's static libraries call).
namespace support
{
/** The paths synced so far, in order. */
std::vector<std::string>& synced();

/** While one lives, syncing a file (not a folder) fails with EIO, as a failing disk would. */
struct FailingFileSyncs
{
	FailingFileSyncs();
	~FailingFileSyncs();
};

/**
 * While one holds, syncing a file (not a folder) waits until it is released
 * (at most a minute), as a disk that has not answered yet: a test sees what
 * callers do meanwhile.
 */
struct HeldFileSyncs
{
	HeldFileSyncs();
	~HeldFileSyncs();
	/** Waits until that many file syncs are waiting; false after a hang guard of a minute. */
	bool waitForSyncs(int count);
	/** File syncs waiting now. */
	int waiting();
	void release();
};

/**
 * While one lives (and in the children forked meanwhile), the files under `folder` are on a disk
 * with `room` bytes left: write() and fallocate() past it fail with ENOSPC, and so does syncing a
 * file there (a new whole file is taken not to fit); its files have no room beyond what was
 * written or kept (st_blocks), and fstatvfs() says what is left. With `readOnly`, opening a file
 * there for writing fails with EROFS instead. For where a small tmpfs cannot be mounted.
 */
struct FullDisk
{
	explicit FullDisk(const std::string& folder, long room = 0, bool readOnly = false);
	~FullDisk();
};
}

#endif
