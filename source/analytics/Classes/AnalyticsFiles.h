#ifndef ANALYTICS_CLASSES_ANALYTICSFILES_H
#define ANALYTICS_CLASSES_ANALYTICSFILES_H

#include <optional>
#include <string>
#include <io/FileWriter.h>

struct cJSON;

namespace analytics
{
/** The client's file access: every file goes through one safe writer. */
class AnalyticsFiles
{
public:
	/**
	 * Gives the file to io::FileWriter and returns at once (true): its threads
	 * write a unique temporary file beside the target, sync it, rename it over
	 * the target and sync the folder; the file keeps its mark for no backup.
	 * On a failure the writer logs it and the old file stays. Reads, exists
	 * and remove here see the queued version.
	 */
	static bool writeFile(const std::string& path, const std::string& contents, io::WriteTicket* ticket = nullptr);
	/** As writeFile, but waits until the file is on disk: false when that failed and the old file stays. */
	static bool writeFileAndWait(const std::string& path, const std::string& contents);
	/** The whole file (the version queued last, if any), or none when it cannot be read. */
	static std::optional<std::string> readFile(const std::string& path);
	static bool exists(const std::string& path);
	/** Queues the removal after the file's queued versions; true. */
	static bool remove(const std::string& path);
	/** Deletes the folder and everything in it, queued files too; false when something stayed. */
	static bool removeTree(const std::string& path);
	/** Creates the folder and its parents (mode 0700); false when that fails. */
	static bool makeDirectories(const std::string& path);
	/** Moves a damaged file aside to "<path>.bad" (".bad.2", ... when taken: io::setAside); the new name or empty. */
	static std::string moveAside(const std::string& path);

	/** Opens the file (made when missing) and takes an exclusive lock without waiting; the descriptor, or -1 when another holds it. */
	static int lockExclusive(const std::string& path);

	/** Writes the JSON text of the value (not deleted), as writeFile, or with `wait` as writeFileAndWait. */
	static bool writeJSON(const std::string& path, const cJSON* json, bool wait = false, io::WriteTicket* ticket = nullptr);
	/** Parses the file; null when missing or not JSON. The caller deletes it. */
	static cJSON* readJSON(const std::string& path);
};
}

#endif
