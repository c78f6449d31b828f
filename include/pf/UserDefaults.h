#ifndef PF_USERDEFAULTS_H
#define PF_USERDEFAULTS_H

#include <string>

namespace pf
{
/**
 * The user defaults: one JSON object of booleans, numbers and strings in
 * Folders::config()/defaults.json, shared by the whole process. Every
 * operation takes the defaults' lock, so any thread may use them.
 *
 * A set returns once the file is handed to the writer thread, not once it
 * is on disk: a kill (or a power cut) may lose the last changes before it.
 * synchronise() is where they become durable.
 */
class UserDefaults
{
public:
	/**
	 * Waits until every change made before it is on disk (or its write
	 * failed, which the writer logs), then re-reads the file when it changed
	 * since it was last read or written. It waits for the disk: not for a
	 * frame that must not.
	 */
	static void synchronise();

	static bool has(const std::string& key);
	static bool isBoolean(const std::string& key);
	/** The value; a missing key or one of another type reads false, 0 or "". */
	static bool getBoolean(const std::string& key);
	static double getNumber(const std::string& key);
	static std::string getString(const std::string& key);

	/**
	 * Each write hands the file to the writer thread and returns at once
	 * (see above for what a kill may lose); false when it could not be
	 * handed over. Non-finite numbers are refused (false).
	 */
	static bool setBoolean(const std::string& key, bool value);
	static bool setNumber(const std::string& key, double value);
	static bool setString(const std::string& key, const std::string& value);
	static bool remove(const std::string& key);

	/** The file's path. */
	static std::string path();
};
}

#endif
