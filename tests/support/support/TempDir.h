#ifndef TESTS_SUPPORT_TEMPDIR_H
#define TESTS_SUPPORT_TEMPDIR_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace support
{
// Waits until the file writer's queue is on disk; defined where the program links the writer (the
// test support), absent elsewhere.
void waitForWriter() __attribute__((weak));

// A fresh folder under the system's temporary folder, removed with its contents. One that cannot
// be made throws: an empty path would have the test write "/name" at the root and pass.
class TempDir
{
public:
	explicit TempDir(const std::string& prefix = "engine-test") : TempDir(std::nothrow, prefix)
	{
		if (m_path.empty())
			throw std::runtime_error("no scratch folder could be made in " + base() + ": " + std::strerror(m_error));
	}
	// For the programs that report it their own way: path() is empty when the folder is missing.
	TempDir(std::nothrow_t, const std::string& prefix)
	{
		std::string pattern = base() + "/" + prefix + "-XXXXXX";
		if (mkdtemp(&pattern[0]))
			m_path = pattern;
		else
			m_error = errno;
	}
	// The system's temporary folder, where the folders are made.
	static std::string base()
	{
		const char* dir = std::getenv("TMPDIR");
		return dir && *dir ? dir : "/tmp";
	}
	// One owner: a copy's end would remove the folder under the other.
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;
	~TempDir()
	{
		// A save still queued would land after the folder went, and make it again.
		if (!m_path.empty() && waitForWriter)
			waitForWriter();
		if (!m_path.empty())
			std::system(("rm -rf '" + m_path + "'").c_str());
	}
	const std::string& path() const { return m_path; }
	std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
	std::string m_path;
	int m_error = 0;
};

inline void writeFile(const std::string& path, const std::string& text)
{
	std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the disk holds once the writer's queue is there: for a test that reads what the code saved.
inline std::string readDisk(const std::string& path)
{
	if (waitForWriter)
		waitForWriter();
	return readFile(path);
}

// How many writers' temporary files ("<name>.tmp...") a folder holds.
inline int temporariesIn(const std::string& folder)
{
	int count = 0;
	if (DIR* dir = opendir(folder.c_str()))
	{
		while (const dirent* entry = readdir(dir))
			count += std::string(entry->d_name).find(".tmp") != std::string::npos;
		closedir(dir);
	}
	return count;
}

// True also for a symbolic link, whatever it points to.
inline bool fileExists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}
}

#endif
