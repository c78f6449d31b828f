#ifndef PF_LINUX_FOLDERPATHS_H
#define PF_LINUX_FOLDERPATHS_H

#include <io/detail/paths.h>
#include <pf/detail/StateFiles.h>
#include <cerrno>
#include <string>
#include <sys/stat.h>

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
}
}

#endif
