/*
 * Reads and writes one service's JSON state file, with a process-wide registry shared by every
 * StateFile of the same path. load() sweeps writers' leftover temporaries once per path, reads the
 * file within its bound, parses it and checks its type, and moves an invalid file aside.
 * cannotRead() and keepAsItIs() mark a path as kept. unreadable() and writable() then refuse it
 * for the rest of the run, so neither save() nor saveLater() replaces a file this run could not
 * read. save() replaces the file in the calling thread, while saveLater() hands the printed text
 * to io::FileWriter and returns its ticket.
 */
#include <pf/StateFile.h>
#include <io/FileBounds.h>
#include <io/FileWriter.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <lang/Debug.h>
#include <cjson/cJSON.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace pf
{
namespace
{
/** The paths this run must leave as they are, and those whose leftovers were looked for. */
struct Registry
{
	std::mutex lock;
	// Filled by keep(). A path in it stays in it for the run, and unreadable() reports it.
	std::set<std::string> keep;
	// A path is inserted before its sweep, so a sweep that fails is not tried again.
	std::set<std::string> swept;
};

Registry& registry()
{
	// A function-local static is built on first use, and C++11 makes that first use safe across
	// threads.
	static Registry r;
	return r;
}

/**
 * Removes the temporary files a writer killed before its rename left beside path, once in a run:
 * io::removeStaleTemporaries leaves one a live writer holds (a copy that runs beside this one
 * where the lock could not be taken).
 */
void removeLeftovers(const std::string& path)
{
	{
		Registry& r = registry();
		std::lock_guard<std::mutex> guard(r.lock);
		// insert() returns second as false for a path already there, so each path is swept at most
		// once, even when several threads load it.
		if (!r.swept.insert(path).second)
			return;
	}
	const size_t slash = path.rfind('/');
	// For example, "a/b/s.json" gives folder "a/b" and name "s.json", "/s.json" gives "/", and
	// "s.json" alone gives ".".
	const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
	io::removeStaleTemporaries(folder, slash == std::string::npos ? path : path.substr(slash + 1));
}
}

StateFile::StateFile(const std::string& path) :
	StateFile(path, io::bounds::stateFile)
{
}

StateFile::StateFile(const std::string& path, const io::FileBound& bound) :
	m_path(path),
	m_boundBytes(bound.bytes),
	m_boundKind(bound.kind)
{
}

cJSON* StateFile::load(int expectedType, Found* found) const
{
	// Lets callers pass a null `found`.
	Found dummy;
	Found& result = found ? *found : dummy;
	removeLeftovers(m_path);
	// A path kept earlier in this run returns Unreadable without reading the disk.
	if (unreadable())
	{
		result = Found::Unreadable;
		return nullptr;
	}
	std::string bytes;
	std::string why;
	const io::ReadStatus status = io::readFile(m_path, bytes, &why, io::FileBound{m_boundBytes, m_boundKind});
	if (status == io::ReadStatus::Missing)
	{
		result = Found::Missing;
		return nullptr;
	}
	if (status == io::ReadStatus::Unreadable)
	{
		result = Found::Unreadable;
		cannotRead(why);
		return nullptr;
	}
	cJSON* root = cJSON_ParseWithLength(bytes.data(), bytes.size());
	// Masking with 0xFF drops cJSON's flag bits above the type. An expectedType of 0 takes any
	// root.
	if (root && (expectedType == 0 || (root->type & 0xFF) == expectedType))
	{
		result = Found::Loaded;
		return root;
	}
	// This is reached when the parse failed (root is null, which cJSON_Delete accepts) or the root
	// had the wrong type.
	cJSON_Delete(root);
	// Keep the broken file for a look, out of the way of the next save.
	result = setAside("it is not valid") ? Found::SetAside : Found::Unreadable;
	return nullptr;
}

bool StateFile::unreadable() const
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	return r.keep.count(m_path) != 0;
}

namespace
{
/** False when the path was kept already. */
bool keep(const std::string& path)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.lock);
	return r.keep.insert(path).second;
}
}

void StateFile::cannotRead(const std::string& why) const
{
	// keep() is true only on the first mark, so each path is logged once per run.
	if (keep(m_path))
		lang::Debug::printf("%s cannot be read (%s): its service runs without it, and it is left as it is in this run\n", m_path.c_str(), why.c_str());
}

void StateFile::keepAsItIs(const std::string& why) const
{
	if (keep(m_path))
		lang::Debug::printf("%s is left as it is in this run: %s\n", m_path.c_str(), why.c_str());
}

bool StateFile::setAside(const std::string& fault) const
{
	const std::string bad = io::setAside(m_path, true);
	if (!bad.empty())
	{
		lang::Debug::printf("%s: %s; moved to %s and starting empty\n", m_path.c_str(), fault.c_str(), bad.c_str());
		return true;
	}
	// Nothing replaces a file that could not be set aside.
	keepAsItIs(fault + ", and it could not be moved aside: " + std::strerror(errno));
	return false;
}

std::string StateFile::keepCopy() const
{
	const std::string copy = io::setAside(m_path, false);
	if (copy.empty())
		lang::Debug::printf("%s could not be copied aside (%s); it stays as it is\n", m_path.c_str(), std::strerror(errno));
	return copy;
}

bool StateFile::reportDamage(const std::vector<std::string>& faults) const
{
	// Each fault is logged on its own line and names the copy when one was made. The result is
	// true only when a copy exists.
	const std::string copy = keepCopy();
	for (const std::string& fault : faults)
		lang::Debug::printf("%s: %s%s%s\n", m_path.c_str(), fault.c_str(), copy.empty() ? "" : "; the file as it was is kept as ", copy.c_str());
	return !copy.empty();
}

bool StateFile::writable() const
{
	if (unreadable())
		return false;
	// The folder of a game's first start is made by its first save.
	const size_t slash = m_path.rfind('/');
	struct stat st;
	// A folder is made only when stat reports ENOENT. A path with no slash, or only a leading one,
	// needs no folder.
	if (slash != std::string::npos && slash > 0 && stat(m_path.substr(0, slash).c_str(), &st) != 0 && errno == ENOENT)
	{
		try
		{
			io::makeFolders(m_path.substr(0, slash));
		}
		catch (const io::IOException& e)
		{
			lang::Debug::printf("Failed to save %s: %s\n", m_path.c_str(), e.getMessage().format().c_str());
			return false;
		}
	}
	return true;
}

bool StateFile::save(const std::string& text) const
{
	// A kept path returns false before io::replaceFile is called.
	return writable() && io::replaceFile(m_path, text);
}

namespace
{
bool printed(const std::string& path, const cJSON* value, std::string& text)
{
	// The buffer is freed with cJSON_free on every path. A null from cJSON_Print is reported as
	// out of memory.
	std::unique_ptr<char, void (*)(void*)> printed(cJSON_Print(value), cJSON_free);
	if (!printed)
	{
		lang::Debug::printf("Failed to save %s: out of memory\n", path.c_str());
		return false;
	}
	text = std::string(printed.get()) + "\n";
	return true;
}
}

bool StateFile::save(const cJSON* value) const
{
	std::string text;
	return printed(m_path, value, text) && save(text);
}

bool StateFile::saveLater(const cJSON* value, io::WriteTicket* ticket) const
{
	std::string text;
	// The folder is made now, in the calling thread, before the write is queued.
	if (!printed(m_path, value, text) || !writable())
		return false;
	// True from here means queued, not on disk. The ticket lets the caller wait for it.
	const io::WriteTicket queued = io::FileWriter::write(m_path, std::move(text));
	if (ticket)
		*ticket = queued;
	return true;
}

cJSON* StateFile::integer(long long value)
{
	return cJSON_CreateRaw(std::to_string(value).c_str());
}
}
