#include <pf/Folders.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <io/detail/paths.h>
#include <lang/Debug.h>
#include <lang/throwError.h>
#include "FolderPaths.h"
#include <algorithm>
#include <mutex>
#include <string>
#include <sys/stat.h>

// The game's identity and the paths of its folders. The lock of a folder is FolderLock_Linux.cpp's,
// what earlier versions kept is taken in EarlierState_Linux.cpp.
namespace pf
{
namespace
{
using detail::kSharedFolder;
using detail::xdgFolder;

/** A folder's name for the game's files: never the one earlier versions shared. */
std::string ownName(const std::string& name) { return name == kSharedFolder ? std::string(kSharedFolder) + "-game" : name; }

/** Whether an identifier can name the game's folders: letters, digits, '.', '-', '_', not starting with '.', 1 to 100 characters. */
bool usableId(const std::string& id)
{
	if (id.empty() || id.size() > 100 || id[0] == '.')
		return false;
	return std::all_of(id.begin(), id.end(), [](char c) {
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
	});
}

/** Characters of a name a player reads: valid UTF-8 without control characters; -1 when it is not. */
int displayedLength(const std::string& text)
{
	int count = 0;
	for (size_t i = 0; i < text.size(); ++count)
	{
		const unsigned char c = static_cast<unsigned char>(text[i]);
		size_t more = 0;
		unsigned code = c;
		if (c < 0x80)
			more = 0;
		else if ((c & 0xe0) == 0xc0)
			more = 1, code = c & 0x1f;
		else if ((c & 0xf0) == 0xe0)
			more = 2, code = c & 0x0f;
		else if ((c & 0xf8) == 0xf0)
			more = 3, code = c & 0x07;
		else
			return -1;
		if (i + more >= text.size())
			return -1;
		for (size_t k = 1; k <= more; ++k)
		{
			const unsigned char next = static_cast<unsigned char>(text[i + k]);
			if ((next & 0xc0) != 0x80)
				return -1;
			code = (code << 6) | (next & 0x3f);
		}
		// Overlong forms, surrogates and what lies beyond Unicode are no characters.
		static const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
		if (code < smallest[more] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
			return -1;
		if (code < 0x20 || (code >= 0x7f && code < 0xa0))
			return -1;
		i += more + 1;
	}
	return count;
}
}

std::string Folders::game() { return io::detail::gameName(); }

namespace
{
// A small bundle file's one line; its end may be the file's.
std::string lineOf(std::string text)
{
	if (!text.empty() && text.back() == '\n')
		text.pop_back();
	if (!text.empty() && text.back() == '\r')
		text.pop_back();
	return text;
}

// A value read from the bundle once, and again when the bundle changes (as between tests).
class BundleValue
{
public:
	template <typename Read>
	std::string get(Read read)
	{
		std::lock_guard<std::mutex> hold(m_lock);
		const std::string bundle = io::detail::bundlePath();
		if (m_value.empty() || m_bundle != bundle)
		{
			m_value = read(bundle);
			m_bundle = bundle;
		}
		return m_value;
	}

private:
	std::mutex m_lock;
	std::string m_bundle;
	std::string m_value;
};
}

std::string Folders::name()
{
	static BundleValue cached;
	return cached.get([](const std::string& bundle) {
		const std::string file = bundle + "/data_iphone/game-name";
		std::string text;
		std::string why;
		std::string name = game();
		const io::ReadStatus read = io::readFile(file, text, &why, io::FileBound{4096, "game name"});
		if (read == io::ReadStatus::Unreadable)
			lang::Debug::printf("%s: the game's name cannot be read (%s); the window is titled %s\n", file.c_str(), why.c_str(), name.c_str());
		else if (read == io::ReadStatus::Read)
		{
			const std::string line = lineOf(text);
			const int length = displayedLength(line);
			if (length >= 1 && length <= 100)
				name = line;
			else
				lang::Debug::printf("%s: \"%s\" is no game name (one line of 1 to 100 UTF-8 characters, no control characters); the window is titled %s\n",
					file.c_str(), line.size() > 120 ? (line.substr(0, 120) + "...").c_str() : line.c_str(), name.c_str());
		}
		return name;
	});
}

std::string Folders::folderId() { return ownName(game()); }

std::string Folders::id()
{
	static BundleValue cached;
	return cached.get([](const std::string& bundle) {
		const std::string file = bundle + "/data_iphone/game-id";
		std::string text;
		std::string why;
		const io::ReadStatus read = io::readFile(file, text, &why);
		if (read == io::ReadStatus::Unreadable)
			lang::throwError(io::IOException(lang::Format("{0}: the game's identifier cannot be read ({1})", file, why)));
		// A link to nothing is no missing file: the game would start under its folder's name.
		struct stat st;
		if (read == io::ReadStatus::Missing && lstat(file.c_str(), &st) == 0)
			lang::throwError(io::IOException(lang::Format("{0}: the game's identifier cannot be read (a link to nothing)", file)));
		if (read != io::ReadStatus::Read)
			return folderId();
		const std::string line = lineOf(text);
		if (!usableId(line))
			lang::throwError(io::IOException(lang::Format("{0}: \"{1}\" is no game identifier (one line of 1 to 100 letters, digits, '.', '-' or "
														  "'_', not starting with '.')",
				file, line.size() > 120 ? line.substr(0, 120) + "..." : line)));
		// Either would share the folders of a game without an identifier in a folder named "engine".
		if (ownName(line) == ownName(kSharedFolder))
			lang::throwError(io::IOException(lang::Format("{0}: \"{1}\" cannot name a game's folders: they would be those of a game without an "
														  "identifier in a folder named {2}; choose another",
				file, line, kSharedFolder)));
		return line;
	});
}

std::string Folders::configPath() { return xdgFolder("XDG_CONFIG_HOME", ".config", id()); }
std::string Folders::statePath() { return xdgFolder("XDG_STATE_HOME", ".local/state", id()); }
std::string Folders::userPath() { return xdgFolder("XDG_DATA_HOME", ".local/share", id()); }

std::string Folders::config()
{
	const std::string path = configPath();
	io::detail::makeXdgFolder(path, "settings", "XDG_CONFIG_HOME");
	return path;
}

std::string Folders::state()
{
	const std::string path = statePath();
	io::detail::makeXdgFolder(path, "state", "XDG_STATE_HOME");
	return path;
}
}
