#ifndef IO_FILEWRITER_H
#define IO_FILEWRITER_H

#include <memory>
#include <string>
#include <vector>

namespace io
{
namespace detail
{
struct WriteResult;
}

/**
 * What became of one file given to the writer. It is done once the version
 * it was queued with is on disk, or a later version of the same file that
 * took its place before it was begun (that one holds all it held), or once
 * writing failed. Copies share one state; any thread may ask.
 */
class WriteTicket
{
public:
	/** A ticket of nothing: done and written. */
	WriteTicket();

	bool done() const;
	/** Done, and the file on disk holds this version or a later one. */
	bool written() const;
	/** Waits until done; then written(). */
	bool wait() const;

private:
	friend class FileWriter;
	std::shared_ptr<detail::WriteResult> m_result;
	static void gather(const WriteTicket& ticket);
};

/**
 * Gathers the tickets of the changes this thread gives the writer while it
 * lives (each of nested ones gathers them too), so that an acknowledgement
 * that depends on what some code saved waits until that is on disk.
 */
class WriteCollector
{
public:
	WriteCollector();
	~WriteCollector();
	WriteCollector(const WriteCollector&) = delete;
	WriteCollector& operator=(const WriteCollector&) = delete;

	const std::vector<WriteTicket>& tickets() const { return m_tickets; }
	/** Every change gathered is done (none is done too). */
	bool done() const;
	/** Every change gathered is done and on disk. */
	bool written() const;

private:
	friend class WriteTicket;
	std::vector<WriteTicket> m_tickets;
	WriteCollector* m_outer;
};

/**
 * The one writer of whole files: threads of its own replace each file given
 * to them as io::replaceFile does (a new file under a unique name beside the
 * target, synced, renamed over it, the folder synced), so no caller's frame
 * waits on the disk and a kill leaves the old or the new version, never a
 * torn one. Writing starts at once; different files are written side by
 * side, so one caller's file does not wait for another's sync. A new
 * version of a file that is still waiting replaces that one (both tickets
 * follow the new version); versions of one file reach the disk in order.
 * Failures are logged by the writer with the file and the step.
 */
class FileWriter
{
public:
	/** Queues bytes as the next version of the file at path. */
	static WriteTicket write(const std::string& path, std::string bytes);

	/**
	 * Queues the removal of the file at path (a link itself, not the file it
	 * leads to), in order with its versions: one queued before is not written
	 * after it, one queued later makes the file again. Done once the name is
	 * gone and its folder synced; a failure is logged and the file stays.
	 */
	static WriteTicket remove(const std::string& path);

	/** What the latest change queued for a file and not done yet is. */
	enum class Change
	{
		None,
		Version,
		Removal
	};

	/**
	 * The latest change queued for path and not done yet, so a reader in
	 * this process sees what was last saved (a removal: no file); with a
	 * version, its bytes go to *bytes when given.
	 */
	static Change latest(const std::string& path, std::string* bytes = nullptr);

	/**
	 * The ticket of a save that never reached the writer (refused, or failed before its bytes
	 * were given): done and not written. The collectors of this thread gather it as they gather
	 * the writer's, so what waits on the saves knows one of them was not made.
	 */
	static WriteTicket refused();

	/** The latest version queued for path and not on disk yet: latest() with a version. */
	static bool queued(const std::string& path, std::string& bytes);

	/**
	 * Waits until everything queued before the call is done. Called before
	 * every normal exit (and by itself at exit, for writes made later).
	 */
	static void flush();
};
}

#endif
