#ifndef PF_STATEFILE_H
#define PF_STATEFILE_H

#include <cstdint>
#include <string>
#include <vector>

struct cJSON;

namespace io
{
class WriteTicket;
struct FileBound;
}

namespace pf
{
/**
 * A JSON state file of a service. Saving replaces the file through
 * io::replaceFile: a new version under a unique name beside it, moved over
 * the old one only when complete and synced, then the folder synced.
 * A file that does not parse is moved aside to "<name>.bad" (".bad.2", ...
 * when that name is taken: an earlier one is never replaced, see
 * io::setAside), a line names it, and the service starts empty.
 *
 * A file that is there but cannot be read (no permission, an I/O error, a
 * folder in its place) is not a missing one: a line names it with its
 * cause, and it is never written in the rest of the run, so that nothing it
 * holds is replaced by a service that started without it.
 */
class StateFile
{
public:
	/** Read with the bound of a state file (io::bounds::stateFile). */
	explicit StateFile(const std::string& path);
	/** `bound` is the most the file may be for load() to read it (a larger one counts as unreadable). */
	StateFile(const std::string& path, const io::FileBound& bound);

	const std::string& path() const { return m_path; }

	/** What load() found. */
	enum class Found
	{
		Missing,
		Loaded,
		/** There, but it could not be read: see unreadable(). */
		Unreadable,
		/** It did not parse (or had the wrong root) and was set aside. */
		SetAside,
	};

	/**
	 * The parsed file, owned by the caller (cJSON_Delete), or null when the
	 * file is missing, cannot be read or was set aside as bad. When
	 * `expectedType` is a cJSON type bit, a root of another type counts as
	 * bad too. The first load of a path in a run also removes the temporary
	 * files that a killed writer left beside it (io::removeStaleTemporaries:
	 * one a live writer holds stays).
	 */
	cJSON* load(int expectedType = 0, Found* found = nullptr) const;

	/** Whether the file is not to be written in this run: found unreadable, or kept as it is. */
	bool unreadable() const;
	/** For a file found there but unreadable: names it with `why` and keeps it as it is for the run. */
	void cannotRead(const std::string& why) const;
	/** Keeps the file as it is (never written) for the rest of the run, saying why. */
	void keepAsItIs(const std::string& why) const;

	/**
	 * Copies the file as it is now to the first free name of "<name>.bad",
	 * "<name>.bad.2", ..., for a file with damaged parts that the service
	 * leaves out. Returns the copy's path, or "" (and a line) when no copy
	 * could be made.
	 */
	std::string keepCopy() const;
	/**
	 * For a file whose service leaves out its damaged parts: keeps a copy
	 * (keepCopy) and names each fault in the log with the copy. True when
	 * the copy was kept, so the service may write the file without them.
	 */
	bool reportDamage(const std::vector<std::string>& faults) const;
	/** Moves the file aside as bad (its first free "<name>.bad..." name), naming the fault; false when it stays. */
	bool setAside(const std::string& fault) const;

	/**
	 * Replaces the file with the text; false (and a line) when that failed,
	 * the old file kept. Every whole-file write of a service's state goes
	 * through here.
	 */
	bool save(const std::string& text) const;
	/** Saves the value printed as JSON. */
	bool save(const cJSON* value) const;
	/**
	 * Hands the value, printed as JSON, to the file writer and returns at
	 * once; *ticket tells when it is on disk. False (and a line) when it was
	 * not handed over: the file is not to be written, or its folder cannot be made.
	 */
	bool saveLater(const cJSON* value, io::WriteTicket* ticket = nullptr) const;

	/**
	 * A whole number for a JSON file, written with every digit: cJSON prints
	 * numbers with 15 significant digits when that reads back close enough,
	 * which drops the last ones of an id above about 4.5e15.
	 */
	static cJSON* integer(long long value);

private:
	std::string m_path;
	std::uint64_t m_boundBytes;
	const char* m_boundKind;

	/** Whether a save may go ahead: not kept as it is, and its folder there or made. */
	bool writable() const;
};
}

#endif
