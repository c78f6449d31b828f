#ifndef IO_FILES_H
#define IO_FILES_H

#include <io/FileBounds.h>
#include <string>

namespace io
{
/**
 * Makes the folder and its missing parents with the given permission bits.
 * Throws io::IOException naming the part that could not be made, or the
 * path when it is there but is not a folder.
 */
void makeFolders(const std::string& path, unsigned mode = 0700);

/**
 * Replaces the file at path with bytes, never in place: they go to a new
 * file beside it under a unique name (two writers never share one), which is
 * synced and renamed over path; then the folder is synced, so the new
 * version is what a power cut leaves once this returned. A path that is a
 * symbolic link keeps it: the file it leads to is replaced. False, with a
 * line naming the file and the step, when a step failed: the old file stays
 * and the new one is removed. Done in the calling thread, after any version
 * of the file still queued with io::FileWriter; a caller that must not wait
 * gives the bytes to io::FileWriter instead.
 */
bool replaceFile(const std::string& path, const std::string& bytes);

/**
 * Removes from the folder (not below it) the temporary files that writers
 * of this engine left when they were killed: "<name>.tmpXXXXXX" of
 * replaceFile and "<name>.tmp" of saves made by earlier versions. With
 * `name`, only those of that one file that replaceFile makes
 * ("<name>.tmpXXXXXX"). A file a live writer still holds stays (it keeps a
 * lock on it until its rename, whatever process it is in). Returns how many
 * were removed (a line says so when any were).
 */
int removeStaleTemporaries(const std::string& folder, const std::string& name = std::string());

/** What reading a whole file gave. */
enum class ReadStatus
{
	Read,
	/** No such file (nor a folder on its way). */
	Missing,
	/**
	 * It is there but could not be read: permission, an I/O error, a folder,
	 * FIFO, device or socket in its place, or more bytes than its kind may hold.
	 */
	Unreadable,
};

/**
 * Reads the whole file into bytes: the version queued with io::FileWriter
 * when one is not on disk yet, else the disk's; Missing once its removal is
 * queued. Only a file that is not there is Missing;
 * every other failure is Unreadable, with its cause in *why, so a caller
 * never takes a file it cannot read for one it may write over. Only a
 * regular file (or a link to one) is read, and only up to bound.bytes: the
 * open never waits (a FIFO in its place would hold it until a writer came),
 * and a file that is or grows larger is refused before it fills the memory.
 */
ReadStatus readFile(const std::string& path, std::string& bytes, std::string* why = nullptr, const FileBound& bound = bounds::anyFile);

/**
 * Sets a damaged file aside for a look under the first free name of
 * "<path>.bad", "<path>.bad.2", "<path>.bad.3", ...; an earlier copy is never
 * replaced. With `move` the file itself goes there; else a synced copy is
 * made and the file stays. Returns the new name, or "" with errno set when
 * nothing could be set aside: then the caller must leave the file as it is.
 */
std::string setAside(const std::string& path, bool move);
}

#endif
