#include "../Classes/AnalyticsFiles.h"
#include "../Classes/AnalyticsUtil.h"
#include <io/FileWriter.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <cjson/cJSON.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace analytics
{
bool AnalyticsFiles::writeFile(const std::string& path, const std::string& contents, io::WriteTicket* ticket)
{
	// Written on the writer's threads: the game's frame never waits for the disk. The backup
	// hint goes on the version now on disk; the writer carries it to the new one.
	AnalyticsUtil::addSkipBackupAttributeToItemAtPath(path);
	io::WriteTicket queued = io::FileWriter::write(path, contents);
	if (ticket)
		*ticket = queued;
	return true;
}

bool AnalyticsFiles::writeFileAndWait(const std::string& path, const std::string& contents)
{
	AnalyticsUtil::addSkipBackupAttributeToItemAtPath(path);
	// In this thread, after the versions still queued: it waits anyway, and a forked child starts no thread.
	return io::replaceFile(path, contents);
}

std::optional<std::string> AnalyticsFiles::readFile(const std::string& path)
{
	std::string out;
	if (io::readFile(path, out, nullptr, io::bounds::stateFile) != io::ReadStatus::Read)
		return std::nullopt;
	return out;
}

bool AnalyticsFiles::exists(const std::string& path)
{
	const io::FileWriter::Change queued = io::FileWriter::latest(path);
	if (queued != io::FileWriter::Change::None)
		return queued == io::FileWriter::Change::Version;
	struct stat st;
	return ::stat(path.c_str(), &st) == 0;
}

bool AnalyticsFiles::remove(const std::string& path)
{
	// After the file's queued versions, so none of them brings it back.
	io::FileWriter::remove(path);
	return true;
}

namespace
{
int removeEntry(const char* path, const struct stat*, int, FTW*)
{
	return ::remove(path) == 0 ? 0 : -1;
}
}

bool AnalyticsFiles::removeTree(const std::string& path)
{
	// A file still queued would land in the tree after it went.
	io::FileWriter::flush();
	if (!exists(path))
		return false;
	return nftw(path.c_str(), &removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool AnalyticsFiles::makeDirectories(const std::string& path)
{
	try
	{
		io::makeFolders(path);
		return true;
	}
	catch (const io::IOException&)
	{
		return false;
	}
}

std::string AnalyticsFiles::moveAside(const std::string& path)
{
	// What was read may be a version still queued: it goes aside once on disk.
	io::FileWriter::flush();
	return io::setAside(path, true);
}

int AnalyticsFiles::lockExclusive(const std::string& path)
{
	const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return -1;
	if (flock(fd, LOCK_EX | LOCK_NB) != 0)
	{
		::close(fd);
		return -1;
	}
	return fd;
}

bool AnalyticsFiles::writeJSON(const std::string& path, const cJSON* json, bool wait, io::WriteTicket* ticket)
{
	std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(json), cJSON_free);
	if (!text)
		return false;
	return wait ? writeFileAndWait(path, text.get()) : writeFile(path, text.get(), ticket);
}

cJSON* AnalyticsFiles::readJSON(const std::string& path)
{
	const std::optional<std::string> text = readFile(path);
	if (!text)
		return nullptr;
	return cJSON_ParseWithLength(text->data(), text->size());
}
}
