#ifndef FRAMEWORK_LINUX_LINUXWINDOWSTATE_H
#define FRAMEWORK_LINUX_LINUXWINDOWSTATE_H

#include <string>

namespace framework
{
/**
 * What a game's window keeps between runs: its size when neither maximised nor full screen (drawable
 * pixels, as --size gives them) and whether it was maximised. Full screen is never a start state.
 */
struct LinuxWindowState
{
	int width = 0;
	int height = 0;
	bool maximised = false;

	/** The largest side taken from the file. */
	static constexpr int MAX_SIDE = 16384;

	/**
	 * Reads the state kept in path: false when there is none, or, with a line naming the file and
	 * what is wrong, when it cannot be read or is damaged.
	 */
	static bool read(const std::string& path, LinuxWindowState& state);
	/** The file's text (JSON). */
	std::string text() const;

	bool operator==(const LinuxWindowState& o) const { return width == o.width && height == o.height && maximised == o.maximised; }
	bool operator!=(const LinuxWindowState& o) const { return !(*this == o); }
};
}

#endif
