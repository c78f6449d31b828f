#ifndef PF_LINUX_FOLDERPATHS_H
#define PF_LINUX_FOLDERPATHS_H

#include <io/detail/paths.h>
#include <pf/detail/StateFiles.h>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pf
{
namespace detail
{
/** "<XDG base folder>/<name>", the XDG variable when absolute, else "~/<fallback>". */
inline std::string xdgFolder(const char* variable, const char* fallback, const std::string& name)
{
	return io::detail::xdgBaseFolder(variable, fallback) + "/" + name;
}

/** Whether anything is at `path` (one that cannot be looked at counts as there). */
inline bool pathExists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

/** The folders the game kept under its folder's name before it declared an identifier, and has not taken yet. */
struct EarlierFolders
{
	/** Its state and settings folders. */
	std::vector<std::string> stateAndSettings;
	/** Its default user folder, or "". */
	std::string user;
};

/**
 * Those of them that are there (none when the game declares no identifier). Throws
 * io::IOException as Folders::id() does. (EarlierState_Linux.cpp)
 */
EarlierFolders earlierFolders();
}
}

#endif
