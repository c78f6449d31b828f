#ifndef TESTS_SUPPORT_ODDFILES_H
#define TESTS_SUPPORT_ODDFILES_H

#include <support/ProcessStatus.h>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support
{
// Things a player's file may be replaced by that a reader must refuse without waiting or filling
// the memory: a FIFO (a plain open waits for a writer), a link to /dev/zero (endless bytes) and an
// 8 GiB sparse file (costs no disk).
enum class OddFile
{
	Fifo,
	DevZero,
	Sparse,
};

constexpr OddFile kOddFiles[] = {OddFile::Fifo, OddFile::DevZero, OddFile::Sparse};

inline const char* oddFileName(OddFile kind)
{
	return kind == OddFile::Fifo ? "a FIFO" : kind == OddFile::DevZero ? "a link to /dev/zero" : "an 8 GiB sparse file";
}

// GoogleTest prints a parameter by this, not as its bytes.
inline void PrintTo(OddFile kind, std::ostream* out)
{
	*out << oddFileName(kind);
}

// Why a reader refuses it, as io::readFile says (for a sparse file, the start of the line: the
// bound depends on the file's kind).
inline const char* oddFileCause(OddFile kind)
{
	return kind == OddFile::Fifo ? "is a FIFO, not a file" : kind == OddFile::DevZero ? "is a character device, not a file" : "is 8 GiB, more than the ";
}

// Puts one in place of `path` (which must not be there); false when it could not be made.
inline bool makeOddFile(OddFile kind, const std::string& path)
{
	switch (kind)
	{
	case OddFile::Fifo:
		return mkfifo(path.c_str(), 0600) == 0;
	case OddFile::DevZero:
		return symlink("/dev/zero", path.c_str()) == 0;
	case OddFile::Sparse:
	{
		const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		const bool made = fd >= 0 && ftruncate(fd, 8ll << 30) == 0;
		if (fd >= 0)
			close(fd);
		return made;
	}
	}
	return false;
}

// Whether `path` is still what makeOddFile put there.
inline bool oddFileStays(OddFile kind, const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return false;
	switch (kind)
	{
	case OddFile::Fifo:
		return S_ISFIFO(st.st_mode);
	case OddFile::DevZero:
		return S_ISLNK(st.st_mode);
	case OddFile::Sparse:
		return S_ISREG(st.st_mode) && st.st_size == (8ll << 30);
	}
	return false;
}

// For a forked child that reads such a file: its address space bounded to what it has plus
// `headroomMiB`, so a reader that takes endless bytes fails at once instead of filling the machine,
// and a hang guard (SIGALRM) for one that waits for ever.
inline void boundThisChild(unsigned long headroomMiB = 512, unsigned guardSeconds = 20)
{
	const std::string size = processStatus("VmSize");
	if (!size.empty())
	{
		const rlim_t limit = static_cast<rlim_t>(std::stoull(size) * 1024 + (static_cast<unsigned long long>(headroomMiB) << 20));
		const struct rlimit bound = {limit, limit};
		if (setrlimit(RLIMIT_AS, &bound) != 0)
			std::perror("setrlimit");
	}
	alarm(guardSeconds);
}
// The address space this process holds now, in bytes; 0 when it cannot be read.
inline unsigned long long addressSpaceInUse()
{
	const std::string size = processStatus("VmSize");
	return size.empty() ? 0 : std::stoull(size) * 1024;
}

// The same bound on this whole process while it lives, for a reader that cannot run in a child (a
// game on its GL context): a reader taking endless bytes fails at once. The bound is `running` (what
// addressSpaceInUse() gave while the same code ran once on harmless input) plus `headroomMiB`: a
// game's GL driver starts a thread a core, each with its stack and heap arena, which a process that
// ran other games already holds and a fresh one does not, so what the process holds now says little.
// The old bound comes back at its end.
class AddressSpaceBound
{
public:
	explicit AddressSpaceBound(unsigned long long running, unsigned long headroomMiB = 1024)
	{
		const unsigned long long now = addressSpaceInUse();
		m_set = getrlimit(RLIMIT_AS, &m_old) == 0 && now > 0;
		if (m_set)
		{
			struct rlimit bound = m_old;
			bound.rlim_cur = static_cast<rlim_t>((running > now ? running : now) + (static_cast<unsigned long long>(headroomMiB) << 20));
			m_set = setrlimit(RLIMIT_AS, &bound) == 0;
		}
	}
	~AddressSpaceBound()
	{
		if (m_set)
			setrlimit(RLIMIT_AS, &m_old);
	}
	AddressSpaceBound(const AddressSpaceBound&) = delete;
	AddressSpaceBound& operator=(const AddressSpaceBound&) = delete;

private:
	struct rlimit m_old = {};
	bool m_set = false;
};
} // namespace support

#endif
