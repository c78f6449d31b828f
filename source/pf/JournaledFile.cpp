#include "JournaledFile.h"
#include <io/Files.h>
#include <pf/Folders.h>
#include <io/IOException.h>
#include <lang/Debug.h>
#include <cjson/cJSON.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pf
{
namespace
{
std::string printLine(const cJSON* step)
{
	std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(step), cJSON_free);
	return text ? std::string(text.get()) + "\n" : std::string();
}

/**
 * Whether the disk of fd has room enough that a step written now surely finds room for the next
 * one. There the room is not kept on disk, which costs a write of the file system's own
 * (fallocate) and, on some, slower writes into the room kept.
 */
bool plentyOfRoom(int fd)
{
	const unsigned long long kPlenty = 1 << 20;
	struct statvfs disk;
	return fstatvfs(fd, &disk) == 0 && !(disk.f_flag & ST_RDONLY) && static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >= kPlenty;
}

// Begins the line before each damaged line kept aside, saying where it was found.
const char* const kDamageMark = "# damaged: ";

std::string foundAt()
{
	const std::time_t now = std::time(nullptr);
	std::tm local{};
	char text[32] = "";
	if (localtime_r(&now, &local))
		std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
	return text;
}

/**
 * Whether a new file in the journal's folder would meet the error as well (a full or read-only
 * disk, a folder this process may not write), so writing the file whole cannot help.
 */
bool folderWide(int error, bool journalExisted)
{
	return error == ENOSPC || error == EDQUOT || error == EROFS || ((error == EACCES || error == EPERM) && !journalExisted);
}
}

JournaledFile::JournaledFile(const std::string& path, std::function<cJSON*()> build, const io::FileBound& bound) :
	m_file(path, bound),
	m_build(std::move(build))
{
}

JournaledFile::~JournaledFile()
{
	if (m_saving)
	{
		m_saved.wait();
		m_awaited = false;
		settle();
	}
	// A tidy that found a version with the writer: that version lacks the steps made since.
	if (!m_tidyWanted || m_journaled == 0)
		return;
	try
	{
		save();
	}
	catch (const std::exception& e)
	{
		lang::Debug::printf("%s is left with its journal (%s)\n", path().c_str(), e.what());
	}
}

bool JournaledFile::load(const std::function<std::vector<std::string>(const cJSON* root)>& entries, const std::function<bool(const cJSON& step)>& step,
	const std::function<void()>& applied)
{
	m_journaled = 0;
	m_earlierSteps = 0;
	m_unavailable = false;
	// Two copies would each go on from what they read (ids numbered twice): one holds the folder.
	m_lockFault.clear();
	const size_t slash = path().rfind('/');
	if (!Folders::holdLock(slash == std::string::npos ? "." : path().substr(0, std::max<size_t>(slash, 1)), &m_lockFault))
	{
		m_unavailable = true;
		stamp();
		return false;
	}
	StateFile::Found found;
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(m_file.load(cJSON_Object, &found), cJSON_Delete);
	// The journal a version still with the writer took over comes first: its steps are older.
	std::string earlier;
	std::string journal;
	std::string why;
	std::string unreadable;
	io::ReadStatus journalRead = io::ReadStatus::Missing;
	if (found != StateFile::Found::Unreadable)
	{
		unreadable = earlierJournalPath();
		journalRead = io::readFile(unreadable, earlier, &why, io::bounds::journal);
		if (journalRead != io::ReadStatus::Unreadable)
		{
			unreadable = journalPath();
			journalRead = io::readFile(unreadable, journal, &why, io::bounds::journal);
		}
	}
	if (journalRead == io::ReadStatus::Unreadable)
	{
		// Without its journal the file says less than happened: neither is used nor written.
		StateFile(unreadable).cannotRead(why);
		m_file.keepAsItIs("its journal " + unreadable + " cannot be read");
	}
	if (found == StateFile::Found::Unreadable || journalRead == io::ReadStatus::Unreadable)
	{
		m_unavailable = true;
		stamp();
		return false;
	}
	const std::vector<std::string> faults = entries(root.get());
	root.reset();
	bool rewrite = false;
	if (!faults.empty())
	{
		// The copy keeps the damaged parts as they were written; the file goes on without them.
		if (m_file.reportDamage(faults))
			rewrite = true;
		else
			m_file.keepAsItIs("it has damaged parts and no copy of it could be kept");
	}
	// Steps since the file was last written whole. A last line of the earlier journal cut short
	// stays a line of its own.
	const size_t earlierSize = earlier.size();
	if (!earlier.empty() && earlier.back() != '\n')
		earlier += '\n';
	const size_t journalStart = earlier.size();
	journal.insert(0, earlier);
	earlier.clear();
	size_t line = 0;
	bool journalDamaged = false;
	std::string damage;
	std::string when;
	for (size_t at = 0; at < journal.size();)
	{
		if (at == journalStart)
			line = 0;
		++line;
		const size_t end = journal.find('\n', at);
		// A last line without its end was cut short while it was written.
		const bool whole = end != std::string::npos;
		const size_t stop = whole ? end : journal.size();
		std::unique_ptr<cJSON, void (*)(cJSON*)> record(cJSON_ParseWithLength(journal.data() + at, stop - at), cJSON_Delete);
		if (whole && cJSON_IsObject(record.get()) && step(*record))
		{
			++m_journaled;
			if (at < earlierSize)
				++m_earlierSteps;
		}
		else
		{
			const std::string where = at < journalStart ? earlierJournalPath() : journalPath();
			lang::Debug::printf("%s: line %zu is damaged and not applied\n", where.c_str(), line);
			journalDamaged = true;
			if (when.empty())
				when = foundAt();
			// Only this line is kept aside: the lines around it are applied, and the file holds them.
			damage += kDamageMark + where + " line " + std::to_string(line) + (whole ? "" : " (cut short)") + ", found " + when + "\n";
			damage.append(journal, at, stop - at);
			damage += '\n';
		}
		at = stop + 1;
	}
	// Steps of this run that are not on disk yet.
	for (const std::string& text : m_behind)
	{
		std::unique_ptr<cJSON, void (*)(cJSON*)> record(cJSON_Parse(text.c_str()), cJSON_Delete);
		if (record)
			step(*record);
	}
	if (applied)
		applied();
	// What this load found is what the journals on disk hold.
	m_journalDamaged = journalDamaged;
	m_damage = damage;
	m_damageKept = journalDamaged && keepDamage();
	stamp();
	// Written whole at once, so that the damage is not found again at the next start.
	if (rewrite || journalDamaged)
		save();
	return true;
}

bool JournaledFile::append(const std::string& lines, size_t reserve, std::string& why, bool& wide)
{
	const std::string path = journalPath();
	int error = 0;
	int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	const size_t slash = path.rfind('/');
	if (fd < 0 && errno == ENOENT && slash != std::string::npos && slash > 0)
	{
		// A first step before any file: the folder is made here, not by a whole file's synced write.
		try
		{
			io::makeFolders(path.substr(0, slash));
			fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
		}
		catch (const io::IOException&)
		{
			errno = ENOENT;
		}
	}
	if (fd < 0)
	{
		error = errno;
		struct stat st;
		why = path + " (open: " + std::strerror(error) + ")";
		wide = folderWide(error, lstat(path.c_str(), &st) == 0);
		return false;
	}
	struct stat before;
	const bool sized = fstat(fd, &before) == 0;
	// A journal kept with a last line cut short: a step written after it must not join it.
	std::string text = lines;
	char last = '\n';
	if (m_journalDamaged && sized && before.st_size > 0 && !lines.empty() && pread(fd, &last, 1, before.st_size - 1) == 1 && last != '\n')
		text.insert(text.begin(), '\n');
	// Room for these lines and the step that follows them, kept before anything is written where
	// the disk is nearly full: a page more where it has it, so that most steps find theirs kept
	// already. A file system that cannot keep room is written without.
	const off_t need = static_cast<off_t>(text.size() + reserve);
	const bool kept = before.st_size + need <= std::max(static_cast<off_t>(before.st_blocks) * 512, before.st_ino == m_keptInode ? m_keptUpTo : 0);
	if (sized && reserve > 0 && !kept && !plentyOfRoom(fd))
	{
		const off_t page = 4096;
		if (fallocate(fd, FALLOC_FL_KEEP_SIZE, before.st_size, need + page) == 0)
			m_keptUpTo = before.st_size + need + page;
		else if ((errno == ENOSPC || errno == EDQUOT) && fallocate(fd, FALLOC_FL_KEEP_SIZE, before.st_size, need) == 0)
			m_keptUpTo = before.st_size + need;
		else if (errno != EOPNOTSUPP && errno != ENOSYS)
			error = errno;
		m_keptInode = error ? 0 : before.st_ino;
	}
	ssize_t written = 0;
	if (!error && !text.empty())
	{
		written = write(fd, text.data(), text.size());
		if (written < 0)
			error = errno;
		else if (written != static_cast<ssize_t>(text.size()))
			error = ENOSPC;
	}
	// A part of a line would be damage at the next start: take it back.
	if (error && written > 0 && sized && ftruncate(fd, before.st_size) != 0)
		lang::Debug::printf("%s: a part line could not be taken back (%s)\n", path.c_str(), std::strerror(errno));
	if (close(fd) != 0 && !error)
		error = errno;
	m_journalStamp = detail::FileStamp::of(path);
	if (error)
	{
		why = path + " (" + std::strerror(error) + ")";
		wide = folderWide(error, true);
		return false;
	}
	m_writtenInode = before.st_ino;
	return true;
}

bool JournaledFile::record(const cJSON* step, size_t reserve)
{
	if (m_unavailable)
		return false;
	const std::string line = printLine(step);
	if (line.empty())
	{
		complain("out of memory");
		return false;
	}
	std::string lines;
	for (const std::string& text : m_behind)
		lines += text;
	lines += line;
	// Near its bound the journal's steps go into the file first, however fast they come.
	if (m_journalStamp.size + static_cast<off_t>(lines.size() + reserve) > kJournalLimit)
		makeRoom(lines.size() + reserve);
	std::string why;
	bool wide = false;
	if (static_cast<std::uint64_t>(m_journalStamp.size) + lines.size() > io::bounds::journal.bytes)
	{
		// The file could not take the steps either: a line more would make the journal unreadable.
		complain(journalPath() + " (it is as large as a journal may be, and the file could not be written whole)");
		return false;
	}
	if (append(lines, reserve, why, wide))
	{
		m_journaled += m_behind.size() + 1;
		m_behind.clear();
		m_complaint.clear();
		m_awaited = reserve > 0;
		return true;
	}
	// The owner's state holds the step: the whole file takes it where the journal cannot.
	// Once that failed too, it is tried again only where it may help, so the log is not filled.
	if ((m_complaint.empty() || !wide) && save())
	{
		m_complaint.clear();
		return true;
	}
	complain(why);
	return false;
}

bool JournaledFile::reserve(size_t bytes)
{
	if (m_unavailable)
		return false;
	if (!catchUp())
		return false;
	// Room this process has written into: the journal takes writes, and its last block (or the
	// room kept) has space for the step.
	const detail::FileStamp& j = m_journalStamp;
	if (j.exists && j.inode == m_writtenInode && j.size + static_cast<off_t>(bytes) <= std::max(j.allocated, j.inode == m_keptInode ? m_keptUpTo : 0))
	{
		m_awaited = true;
		return true;
	}
	std::string why;
	bool wide = false;
	// A journal this process cannot write in a folder it can: the file written whole removes it.
	if (append(std::string(), bytes, why, wide) || (!wide && save() && append(std::string(), bytes, why, wide)))
	{
		m_complaint.clear();
		m_awaited = true;
		return true;
	}
	complain(why);
	return false;
}

void JournaledFile::behind(const cJSON* step)
{
	const std::string line = printLine(step);
	if (!line.empty())
		m_behind.push_back(line);
}

bool JournaledFile::catchUp()
{
	if (m_behind.empty())
		return true;
	std::string lines;
	for (const std::string& text : m_behind)
		lines += text;
	std::string why;
	bool wide = false;
	if (append(lines, 0, why, wide))
	{
		m_journaled += m_behind.size();
		m_behind.clear();
		m_complaint.clear();
		return true;
	}
	if ((m_complaint.empty() || !wide) && save())
		return true;
	complain(why);
	return false;
}

bool JournaledFile::save()
{
	if (m_unavailable)
		return false;
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(m_build(), cJSON_Delete);
	const bool saved = root && m_file.save(root.get());
	if (saved)
	{
		// The file holds every step now, those left behind too, and any version the writer had
		// went before it.
		m_behind.clear();
		m_journaled = 0;
		m_saving = false;
		m_tidyWanted = false;
		clearJournal();
	}
	stamp();
	return saved;
}

bool JournaledFile::saveLater()
{
	if (m_unavailable)
		return false;
	settle();
	if (!m_behind.empty())
		return save();
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(m_build(), cJSON_Delete);
	if (!root)
		return false;
	// This version holds every step so far. A grown journal goes on as one of its own until the
	// version is on disk, and new steps start a new one: steps that keep coming cannot keep it.
	const bool passed = !m_saving && tidyDue() && passOnJournal();
	if (!m_file.saveLater(root.get(), &m_saved))
	{
		if (passed && std::rename(earlierJournalPath().c_str(), journalPath().c_str()) == 0)
			m_earlierSteps = 0;
		m_journalStamp = detail::FileStamp::of(journalPath());
		return false;
	}
	m_saving = true;
	m_tidyWanted = false;
	m_journalAtSave = detail::FileStamp::of(journalPath());
	return true;
}

void JournaledFile::settle()
{
	if (!m_saving || !m_saved.done())
		return;
	m_saving = false;
	if (!m_saved.written())
	{
		tidyLater();
		return;
	}
	m_tidyDelay = 0;
	clearEarlierJournal();
	// Steps written since that version was made are not in it: the journal stays for them (applied
	// again to the file, they change nothing that is in it already). So it does while a step is
	// awaited in the room kept for it.
	if (m_awaited || detail::FileStamp::of(journalPath()) != m_journalAtSave)
		return;
	m_journaled = 0;
	clearJournal();
	m_journalStamp = detail::FileStamp::of(journalPath());
}

void JournaledFile::tidy()
{
	// The owner tidies between deliveries: no step is awaited.
	m_awaited = false;
	settle();
	if (m_journaled == 0 || m_unavailable)
		return;
	// Written whole once that version is on disk: the next tidy, or the end of the service.
	if (m_saving)
	{
		m_tidyWanted = true;
		return;
	}
	if (m_tidyDelay > 0 && std::chrono::steady_clock::now() < m_tidyAt)
		return;
	if (!saveLater())
		tidyLater();
}

bool JournaledFile::tidyDue() const
{
	if (m_journaled == 0 || m_unavailable)
		return false;
	const off_t quarter = std::max<off_t>(m_fileStamp.size / 4, 64 << 10);
	return m_journalStamp.size >= std::min(kTidyAt, quarter);
}

void JournaledFile::makeRoom(size_t bytes)
{
	// The version with the writer first: its journal goes, and the next version takes this one's.
	if (m_saving)
		m_saved.wait();
	if (saveLater() && m_journalStamp.size + static_cast<off_t>(bytes) <= kJournalLimit)
		return;
	save();
}

bool JournaledFile::passOnJournal()
{
	struct stat st;
	// One earlier journal at a time; a damaged one stays where it is until its damage is kept.
	if (m_journalDamaged || m_journaled == 0 || lstat(earlierJournalPath().c_str(), &st) == 0 || errno != ENOENT)
		return false;
	if (std::rename(journalPath().c_str(), earlierJournalPath().c_str()) != 0)
		return false;
	m_earlierSteps = m_journaled;
	m_keptInode = 0;
	m_keptUpTo = 0;
	m_writtenInode = 0;
	m_journalStamp = detail::FileStamp::of(journalPath());
	return true;
}

void JournaledFile::clearEarlierJournal()
{
	if (m_journalDamaged && !m_damageKept)
		return;
	if (unlink(earlierJournalPath().c_str()) != 0 && errno != ENOENT)
	{
		lang::Debug::printf("Failed to clear %s (%s)\n", earlierJournalPath().c_str(), std::strerror(errno));
		return;
	}
	m_journaled -= std::min(m_journaled, m_earlierSteps);
	m_earlierSteps = 0;
}

void JournaledFile::tidyLater()
{
	m_tidyDelay = std::min(60.0, m_tidyDelay > 0 ? 2 * m_tidyDelay : 1.0);
	m_tidyAt = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(m_tidyDelay));
}

bool JournaledFile::clearJournal()
{
	// Damaged lines may be all that is left of something: the journals go only once they are kept.
	if (m_journalDamaged && !m_damageKept && !(m_damageKept = keepDamage()))
		return false;
	// The room kept in it goes with it.
	m_keptInode = 0;
	m_keptUpTo = 0;
	m_writtenInode = 0;
	m_earlierSteps = 0;
	bool cleared = true;
	for (const std::string& path : {earlierJournalPath(), journalPath()})
	{
		if (unlink(path.c_str()) != 0 && errno != ENOENT)
		{
			lang::Debug::printf("Failed to clear %s (%s)\n", path.c_str(), std::strerror(errno));
			cleared = false;
		}
	}
	if (cleared)
	{
		m_journalDamaged = false;
		m_damageKept = false;
		m_damage.clear();
	}
	return cleared;
}

bool JournaledFile::keepDamage()
{
	const std::string path = damagePath();
	std::string kept;
	std::string why;
	const io::ReadStatus read = io::readFile(path, kept, &why, io::bounds::journal);
	if (read == io::ReadStatus::Unreadable)
		why = path + " cannot be read (" + why + ")";
	else
	{
		if (!kept.empty() && kept.back() != '\n')
			kept += '\n';
		// The oldest lines go first, at a line this kept; what this load found stays whole. A copy
		// an earlier version made of a whole journal counts as one line.
		size_t cut = 0;
		if (kept.size() + m_damage.size() > kDamageKept)
		{
			const size_t from = kept.size() + m_damage.size() - kDamageKept;
			const size_t mark = from < kept.size() ? kept.find(std::string("\n") + kDamageMark, from - 1) : std::string::npos;
			cut = mark == std::string::npos ? kept.size() : mark + 1;
		}
		if (io::replaceFile(path, kept.substr(cut) + m_damage))
		{
			lang::Debug::printf("%s: its damaged lines are kept in %s\n", journalPath().c_str(), path.c_str());
			m_damageFault.clear();
			return true;
		}
		why = path + " could not be written";
	}
	if (m_damageFault != why)
	{
		m_damageFault = why;
		lang::Debug::printf("%s has damaged lines that cannot be kept aside (%s); it stays as it is\n", journalPath().c_str(), why.c_str());
	}
	return false;
}

void JournaledFile::complain(const std::string& why)
{
	if (!m_complaint.empty())
		return;
	m_complaint = why;
	lang::Debug::printf("%s: a step cannot be written (%s); what waits on it is not delivered, and is tried again later\n", path().c_str(), why.c_str());
}

bool JournaledFile::changedOutside()
{
	settle();
	if (m_saving)
		return detail::FileStamp::of(journalPath()) != m_journalStamp;
	return detail::FileStamp::of(path()) != m_fileStamp || detail::FileStamp::of(journalPath()) != m_journalStamp;
}

void JournaledFile::stamp()
{
	m_fileStamp = detail::FileStamp::of(path());
	m_journalStamp = detail::FileStamp::of(journalPath());
}

size_t JournaledFile::lineSize(const cJSON* step)
{
	return printLine(step).size();
}
}
