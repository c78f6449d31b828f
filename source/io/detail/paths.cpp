/*
 * Keeps the bundle and user-data roots, both "." until set, and derives from them the game's name,
 * the XDG base folders, the default user-data folder, the executable's folder and a normalised
 * form of paths.
 */
#include <io/detail/paths.h>
#include <io/Files.h>
#include <io/IOException.h>
#include <lang/throwError.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace io
{
namespace detail
{
namespace
{
std::string& bundleRoot()
{
	static std::string root(".");
	return root;
}

std::string& appdataRoot()
{
	static std::string root(".");
	return root;
}
}

std::string bundlePath() { return bundleRoot(); }
std::string appdataPath() { return appdataRoot(); }
void setBundlePath(const std::string& path) { bundleRoot() = path; }
void setAppdataPath(const std::string& path) { appdataRoot() = path; }

namespace
{
/** The last part of a folder's path; "" for ".", ".." and "/". */
std::string lastPart(std::string path)
{
	// Trailing slashes go first, so "/opt/game/" gives "game", while a root of "/" stays "/" and
	// yields "".
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	const size_t slash = path.rfind('/');
	if (slash != std::string::npos)
		path = path.substr(slash + 1);
	return path == "." || path == ".." || path == "/" ? "" : path;
}
}

std::string appdataName()
{
	const std::string game = lastPart(appdataPath());
	// Falls back to "engine" when the root's last part is empty or a dot name.
	return game.empty() ? "engine" : game;
}

std::string gameName()
{
	std::string game = lastPart(bundlePath());
	// A root such as "." names no folder, so the last part of its resolved absolute path is used
	// instead, and the name falls back to "engine" if realpath fails.
	if (game.empty())
	{
		char resolved[PATH_MAX];
		if (realpath(bundlePath().c_str(), resolved))
			game = lastPart(resolved);
	}
	return game.empty() ? "engine" : game;
}

std::string xdgBaseFolder(const char* variable, const char* fallback)
{
	std::string base;
	const char* xdg = std::getenv(variable);
	// Only an absolute value of the variable counts; a relative or empty one falls to HOME, then
	// to the password entry's home, and the call throws when neither gives a folder. For example,
	// XDG_DATA_HOME unset with HOME=/home/u gives "/home/u/.local/share".
	if (xdg && xdg[0] == '/')
	{
		base = xdg;
	}
	else
	{
		const char* home = std::getenv("HOME");
		if (!home || !home[0])
		{
			const passwd* pw = getpwuid(getuid());
			home = pw ? pw->pw_dir : nullptr;
		}
		if (!home || !home[0])
			lang::throwError(IOException(lang::Format("No home folder for ~/{0}, and {1} names no absolute path", fallback, variable)));
		base = std::string(home) + "/" + fallback;
	}
	// Trailing slashes are trimmed, but "/" is kept.
	while (base.size() > 1 && base.back() == '/')
		base.pop_back();
	return base;
}

void makeXdgFolder(const std::string& path, const char* what, const char* variable)
{
	try
	{
		makeFolders(path);
	}
	catch (const IOException& e)
	{
		// A system user's home is often /nonexistent: the bare mkdir failure named neither the
		// folder the game wanted nor how to give it another.
		const char* xdg = std::getenv(variable);
		// The hint names HOME as well only when the variable did not supply the base.
		const std::string fix = std::string(variable) + (xdg && xdg[0] == '/' ? "" : ", or HOME,");
		lang::throwError(IOException(lang::Format("Cannot make the game's {0} folder {1}: {2} (set {3} to a folder you can write)", what, path,
			e.getMessage().format(), fix)));
	}
}

std::string defaultAppdataPath(const std::string& game)
{
	const std::string path = xdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/" + game;
	makeXdgFolder(path, "user", "XDG_DATA_HOME");
	return path;
}

std::string executableFolder()
{
	char buf[PATH_MAX];
	// One byte is kept for the terminator, and a failed or empty read gives ".".
	const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	if (n <= 0)
		return ".";
	buf[n] = 0;
	const std::string path(buf);
	const size_t slash = path.rfind('/');
	return slash == std::string::npos ? "." : path.substr(0, slash);
}
}
}

namespace io
{
namespace detail
{
std::string normalisedPath(const std::string& path)
{
	std::string out = !path.empty() && path[0] == '/' ? "/" : "";
	for (size_t i = 0; i < path.size();)
	{
		size_t end = path.find('/', i);
		if (end == std::string::npos)
			end = path.size();
		// Empty segments from repeated or trailing slashes and "." segments are dropped, while
		// ".." is kept: "a//./b/" gives "a/b" and "/./" gives "/".
		if (end > i && path.compare(i, end - i, ".") != 0)
		{
			if (!out.empty() && out.back() != '/')
				out += '/';
			out.append(path, i, end - i);
		}
		i = end + 1;
	}
	// When nothing is left, as for "." or "./", the input is returned unchanged.
	return out.empty() ? path : out;
}
}
}
