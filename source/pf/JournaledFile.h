#ifndef PF_JOURNALEDFILE_H
#define PF_JOURNALEDFILE_H

#include "FileStamp.h"
#include "StateFiles.h"
#include <io/FileBounds.h>
#include <io/FileWriter.h>
#include <pf/StateFile.h>
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct cJSON;

namespace pf
{
/**
 * A service's state file (StateFile) and the journal of the steps made
 * since it was last written whole, kept beside it in "<name>.journal", one
 * JSON object a line: the store ledger and the notifications keep their
 * deliveries this way. A step is one appending write() and no sync, so it
 * costs the same however long the file is: a killed process keeps every
 * step it made, a power cut may lose the last ones. Steps must therefore be
 * safe to apply twice and safe to lose (a delivery repeated, never one
 * lost). Every so often the owner writes the file whole (tidy(), on the
 * writer thread, which syncs it), and the journal is removed once that
 * version is on disk. A step applied again to a file that holds it changes
 * nothing, so a journal that outlives that version does no harm. Steps keep
 * coming while that version is with the writer: the journal it holds is
 * renamed "<name>.journal.prev" as it is made (load() reads it before the
 * journal) and removed once it is on disk, so a journal does not outgrow its
 * bound however fast steps come (io::bounds::journal).
 *
 * Nothing is handed to the game before its step is written: record() says
 * whether it was (in the journal, or else in the whole file), and reserve()
 * keeps room in the journal for the step that follows an action that cannot
 * be taken back, so a disk that fills up in between cannot lose it.
 */
class JournaledFile
{
public:
	/** `build` makes the owner's whole state as it is now, for writing the file whole. */
	/** `bound` is the most the file may be for load() to read it: its owner keeps it within. */
	JournaledFile(const std::string& path, std::function<cJSON*()> build, const io::FileBound& bound = io::bounds::stateFile);
	/**
	 * Waits for the version with the writer and settles it, and writes the file whole when a tidy is
	 * owed: a service that ends leaves its files written.
	 */
	~JournaledFile();
	JournaledFile(const JournaledFile&) = delete;
	JournaledFile& operator=(const JournaledFile&) = delete;

	const std::string& path() const { return m_file.path(); }
	std::string journalPath() const { return m_file.path() + detail::kJournalSuffix; }
	/** The journal whose steps the version with the writer holds. */
	std::string earlierJournalPath() const { return m_file.path() + ".journal.prev"; }
	/** Where the damaged lines found in the journals are kept, the latest last. */
	std::string damagePath() const { return journalPath() + ".bad"; }
	/** The most the damage kept may be: the oldest lines go first (the latest lines found are kept whole). */
	static constexpr size_t kDamageKept = 256 << 10;

	/** The journal is handed to the file at the next tidy() from this size (or a quarter of the file's). */
	static constexpr off_t kTidyAt = 2 << 20;
	/** No line takes a journal past this: the file is written whole first. */
	static constexpr off_t kJournalLimit = static_cast<off_t>(io::bounds::journal.bytes / 2);

	/**
	 * Reads the file and then its journal. `entries` gets the root object
	 * (null when there is no file) and returns the faults of the parts it
	 * left out; `step` gets each journal record in order and returns false
	 * for one it cannot use. Faults are named in the log with a copy of the
	 * file as it was, or with the journal's damaged lines alone (damagePath());
	 * once the copy is made the file is written whole and the journal goes, so
	 * the damage is not found again. Steps recorded in this run that are not on disk yet are
	 * applied again after the journal, and then `applied` (when given) lets
	 * the owner settle its state before anything is written. False when the
	 * file or its journal is there but cannot be read, or when this process
	 * cannot hold its folder's lock (Folders::holdLock, lockFault()): the
	 * service then runs without them, and neither is written in this run.
	 */
	bool load(const std::function<std::vector<std::string>(const cJSON* root)>& entries, const std::function<bool(const cJSON& step)>& step,
		const std::function<void()>& applied = std::function<void()>());

	/** Whether the last load() found the file or journal unreadable, or their folder's lock not this process's. */
	bool unavailable() const { return m_unavailable; }
	/** Why the last load() could not hold the folder's lock; "" when it could. */
	const std::string& lockFault() const { return m_lockFault; }

	/** Steps in the journal since the file was last written whole. */
	size_t journaled() const { return m_journaled; }

	/**
	 * Writes one step: a line appended to the journal, keeping room for
	 * `reserve` more bytes after it (the step that follows), or, when the
	 * journal cannot take it, the whole file. False when neither could be
	 * written: the owner must not act on the step. The log says why once,
	 * until a step is written again.
	 */
	bool record(const cJSON* step, size_t reserve = 0);

	/**
	 * Keeps room in the journal for `bytes` more (where the file system can
	 * keep room), for a step that must be written after an action that cannot
	 * be taken back. False when there is none: the action waits.
	 */
	bool reserve(size_t bytes);

	/**
	 * For a step that had to be written after its action and could not be: it
	 * is kept in this run and written with the next step that can be (catchUp()
	 * or record()), applied again at every load() meanwhile, and lost only when
	 * the run ends before that.
	 */
	void behind(const cJSON* step);
	/** Writes the steps left behind; true when none is left. */
	bool catchUp();
	bool isBehind() const { return !m_behind.empty(); }

	/**
	 * Writes the file whole (StateFile::save) and then removes the journal:
	 * the journal must stay until the file holding its steps is on disk.
	 */
	bool save();

	/**
	 * Hands the file, whole, to the file writer and returns at once, for a
	 * change that is not a delivery step (one the game made): readers in this
	 * process see it meanwhile. Once that version is on disk the next tidy()
	 * or saveLater() removes the journal, unless steps were written to it since
	 * the version was made (they are not in it). False when it was not handed
	 * over. While steps are left behind (behind()) the file is written in the
	 * calling thread, as save() does: they are kept nowhere else.
	 */
	bool saveLater();

	/**
	 * Writes the file whole, through the file writer, when the journal holds
	 * steps; called between deliveries, when no step is awaited. After a
	 * failure it is tried again at growing intervals (up to a minute), not at
	 * every call. While an earlier version is with the writer it waits for the
	 * next call, or for the end of the service, which writes the file then.
	 */
	void tidy();
	/**
	 * Whether the journal has grown enough that the owner should tidy() even in the middle of a
	 * backlog: its size is near kTidyAt, or a quarter of the file's, so that writing the file whole
	 * costs about as much again as the steps did.
	 */
	bool tidyDue() const;
	/** Whether a tidy() found a version with the writer and has not been made since. */
	bool tidyOwed() const { return m_tidyWanted; }
	/**
	 * Once the version with the writer is done: the journal goes when it holds nothing newer.
	 * Touches no file while that version is with the writer, or when there is none.
	 */
	void settle();

	/**
	 * Whether the file or journal changed on disk since this process last read
	 * or wrote them. A version still with the writer is this process's own
	 * change: the file counts as changed once it is on disk, so that it is read
	 * back then, with whatever another process did meanwhile (and the journal,
	 * when that version holds all it says, is removed first).
	 */
	bool changedOutside();

	/** The length of the step as record() writes it. */
	static size_t lineSize(const cJSON* step);

private:
	StateFile m_file;
	std::function<cJSON*()> m_build;
	size_t m_journaled = 0;
	/** Of those, the steps in the earlier journal (earlierJournalPath()). */
	size_t m_earlierSteps = 0;
	bool m_unavailable = false;
	std::string m_lockFault;
	/** The journals have damaged lines: they are removed only once m_damage is kept (keepDamage()). */
	bool m_journalDamaged = false;
	/** Those lines, as keepDamage() adds them to damagePath(), and whether they are there. */
	std::string m_damage;
	bool m_damageKept = false;
	/** Why the damage could not be kept, once said. */
	std::string m_damageFault;
	/** Why the last step could not be written, once said; "" while steps are written. */
	std::string m_complaint;
	std::vector<std::string> m_behind;
	/** How far room in the journal (that inode of it) is kept by this process. */
	ino_t m_keptInode = 0;
	off_t m_keptUpTo = 0;
	/** The journal this process last appended to. */
	ino_t m_writtenInode = 0;
	std::chrono::steady_clock::time_point m_tidyAt;
	double m_tidyDelay = 0;
	detail::FileStamp m_fileStamp;
	detail::FileStamp m_journalStamp;
	/** The last version handed to the writer, while it is not settled, and the journal as it was then. */
	bool m_saving = false;
	io::WriteTicket m_saved;
	detail::FileStamp m_journalAtSave;
	/** A tidy() came while a version was with the writer. */
	bool m_tidyWanted = false;
	/** Room was kept for a step that has not been written yet: the journal keeps it. */
	bool m_awaited = false;

	/**
	 * Appends the lines in one write, with room kept for `reserve` more; false with why and
	 * whether a new file in the folder would fail as well (`wide`).
	 */
	bool append(const std::string& lines, size_t reserve, std::string& why, bool& wide);
	bool clearJournal();
	/** Adds m_damage to damagePath(), on disk before it returns; false when it could not. */
	bool keepDamage();
	/** Moves the journal to earlierJournalPath() for the version about to be made; false when it stays. */
	bool passOnJournal();
	/** Removes the earlier journal, whose steps a version on disk holds. */
	void clearEarlierJournal();
	/** The journal would pass kJournalLimit: its steps go to the file first. */
	void makeRoom(size_t bytes);
	void complain(const std::string& why);
	void stamp();
	/** The next tidy() waits longer after a failed one. */
	void tidyLater();
};
}

#endif
