#include <io/Files.h>
#include <io/FileWriter.h>
#include <io/IOException.h>
#include <io/detail/HeldFolders.h>
#include <lang/throwError.h>
#include "FileStreams.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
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
	// A held folder moved or removed under this process is not made again: another copy may take the new one.
	const std::string lost = detail::lostFolder(path);
	if (!lost.empty())
		lang::throwError(IOException(lang::Format("Failed to create {0}: {1}", path, lost)));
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
/** A size as a person reads it: "8 GiB", "1.5 MiB", "300 bytes". */
std::string humanSize(std::uint64_t bytes)
{
	static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
	int unit = 0;
	while (unit < 6 && bytes >= (1ull << (10 * (unit + 1))))
		++unit;
	if (unit == 0 || bytes % (1ull << (10 * unit)) == 0)
		return std::to_string(bytes >> (10 * unit)) + " " + units[unit];
	char text[32];
	std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / static_cast<double>(1ull << (10 * unit)), units[unit]);
	return text;
}

/** Why a file of this type is not read, or null for a regular file. */
const char* notAFile(mode_t mode)
{
	if (S_ISREG(mode))
		return nullptr;
	if (S_ISDIR(mode))
		return "a folder is in its place";
	if (S_ISFIFO(mode))
		return "is a FIFO, not a file";
	if (S_ISCHR(mode))
		return "is a character device, not a file";
	if (S_ISBLK(mode))
		return "is a block device, not a file";
	if (S_ISSOCK(mode))
		return "is a socket, not a file";
	return "is not a file";
}

std::string tooLarge(std::uint64_t size, const FileBound& bound)
{
	std::string figure = humanSize(size);
	// "16.0 MiB, more than the 16 MiB" would read as no excess at all.
	if (figure.find(".0 ") != std::string::npos)
		figure = std::to_string(size) + " bytes";
	return "is " + figure + ", more than the " + humanSize(bound.bytes) + " a " + bound.kind + " may be";
}

// What the disk holds, whatever the writer still has queued.
ReadStatus readDisk(const std::string& path, std::string& bytes, std::string* why, const FileBound& bound)
{
	const auto unreadable = [&](const std::string& cause) {
		if (why)
			*why = cause;
		return ReadStatus::Unreadable;
	};
	// Never waits: a FIFO in the file's place would hold a plain open until a writer came.
	// Links are followed on purpose (see replaceFile); the type is checked on what was opened.
	const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
	{
		const int error = errno;
		if (error == ENOENT)
			return ReadStatus::Missing;
		// A socket cannot be opened at all: name it rather than its errno.
		struct stat st;
		if (error == ENXIO && stat(path.c_str(), &st) == 0 && notAFile(st.st_mode))
			return unreadable(notAFile(st.st_mode));
		return unreadable(std::strerror(error));
	}
	struct stat st;
	if (fstat(fd, &st) != 0)
	{
		const int error = errno;
		close(fd);
		return unreadable(std::strerror(error));
	}
	// A device or a sparse file reports a size that means nothing: only a regular file is read.
	const char* type = notAFile(st.st_mode);
	const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
	if (type || size > bound.bytes)
	{
		close(fd);
		return unreadable(type ? type : tooLarge(size, bound));
	}
	std::string text;
	text.reserve(static_cast<size_t>(size));
	char buffer[65536];
	// One byte past the bound tells a file that grew while it was read.
	const std::uint64_t most = bound.bytes + 1;
	for (;;)
	{
		const size_t want = static_cast<size_t>(std::min<std::uint64_t>(sizeof buffer, most - text.size()));
		const ssize_t n = want == 0 ? 0 : read(fd, buffer, want);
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
	if (text.size() > bound.bytes)
		return unreadable("grew past the " + humanSize(bound.bytes) + " a " + std::string(bound.kind) + " may be while it was read");
	bytes.swap(text);
	return ReadStatus::Read;
}
}

ReadStatus readFile(const std::string& path, std::string& bytes, std::string* why, const FileBound& bound)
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
	return readDisk(path, bytes, why, bound);
}

std::string setAside(const std::string& path, bool move)
{
	if (!detail::lostFolder(path).empty())
	{
		errno = ENOENT;
		return std::string();
	}
	std::string bytes;
	if (!move)
	{
		std::string why;
		if (readDisk(path, bytes, &why, bounds::anyFile) != ReadStatus::Read)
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
