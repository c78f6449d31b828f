#include <io/Files.h>
#include <io/FileWriter.h>
#include <io/IOException.h>
#include <lang/throwError.h>
#include "FileStreams.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io
{
namespace detail
{
std::string folderOf(const std::string& path)
{
	const std::string::size_type slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolder(const std::string& folder)
{
	const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	const bool synced = fd >= 0 && fsync(fd) == 0;
	if (fd >= 0)
	{
		const int error = errno;
		close(fd);
		errno = error;
	}
	return synced;
}

bool writeAll(int fd, const std::string& bytes)
{
	size_t done = 0;
	while (done < bytes.size())
	{
		const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += static_cast<size_t>(n);
	}
	return true;
}
}

namespace
{
bool syncFolderOf(const std::string& path)
{
	return detail::syncFolder(detail::folderOf(path));
}

// A new file under `name` holding bytes, synced; false (nothing left behind) when that failed.
bool writeNewFile(const std::string& name, const std::string& bytes)
{
	const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	const bool written = detail::writeAll(fd, bytes) && fsync(fd) == 0;
	const int error = errno;
	if (close(fd) != 0 || !written)
	{
		unlink(name.c_str());
		errno = written ? errno : error;
		return false;
	}
	return true;
}
}

void makeFolders(const std::string& path, unsigned mode)
{
	for (size_t i = 1; i <= path.size(); ++i)
	{
		if (i < path.size() && path[i] != '/')
			continue;
		const std::string part = path.substr(0, i);
		if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
			lang::throwError(IOException(lang::Format("Failed to create {0}: {1}", part, std::strerror(errno))));
	}
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		lang::throwError(IOException(lang::Format("Failed to create {0}: not a directory", path)));
}

namespace
{
// What the disk holds, whatever the writer still has queued.
ReadStatus readDisk(const std::string& path, std::string& bytes, std::string* why)
{
	const auto unreadable = [&](const char* cause) {
		if (why)
			*why = cause;
		return ReadStatus::Unreadable;
	};
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
	{
		if (errno == ENOENT)
			return ReadStatus::Missing;
		return unreadable(std::strerror(errno));
	}
	struct stat st;
	if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
	{
		const int error = errno;
		close(fd);
		return unreadable(S_ISDIR(st.st_mode) ? "a folder is in its place" : std::strerror(error));
	}
	std::string text;
	if (S_ISREG(st.st_mode) && st.st_size > 0)
		text.reserve(static_cast<size_t>(st.st_size));
	char buffer[65536];
	for (;;)
	{
		const ssize_t n = read(fd, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
		{
			const int error = errno;
			close(fd);
			return unreadable(std::strerror(error));
		}
		if (n == 0)
			break;
		text.append(buffer, static_cast<size_t>(n));
	}
	close(fd);
	bytes.swap(text);
	return ReadStatus::Read;
}
}

ReadStatus readFile(const std::string& path, std::string& bytes, std::string* why)
{
	// A version saved in this run and not on disk yet is the file as far as the game knows.
	switch (FileWriter::latest(path, &bytes))
	{
	case FileWriter::Change::Version:
		return ReadStatus::Read;
	case FileWriter::Change::Removal:
		return ReadStatus::Missing;
	case FileWriter::Change::None:
		break;
	}
	return readDisk(path, bytes, why);
}

std::string setAside(const std::string& path, bool move)
{
	std::string bytes;
	if (!move)
	{
		std::string why;
		if (readDisk(path, bytes, &why) != ReadStatus::Read)
		{
			if (errno == 0)
				errno = EIO;
			return std::string();
		}
	}
	// An earlier copy may hold something no other file has: never replace one.
	for (int i = 1; i <= 10000; ++i)
	{
		const std::string name = path + ".bad" + (i == 1 ? std::string() : "." + std::to_string(i));
		if (move)
		{
			if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
			{
				syncFolderOf(path);
				return name;
			}
			if (errno == EINVAL)
			{
				// A file system without a no-replace rename: a hard link cannot replace either.
				if (link(path.c_str(), name.c_str()) == 0)
				{
					if (unlink(path.c_str()) != 0)
					{
						const int error = errno;
						unlink(name.c_str());
						errno = error;
						return std::string();
					}
					syncFolderOf(path);
					return name;
				}
			}
		}
		else if (writeNewFile(name, bytes))
		{
			syncFolderOf(path);
			return name;
		}
		if (errno != EEXIST)
			return std::string();
	}
	errno = EEXIST;
	return std::string();
}

}
