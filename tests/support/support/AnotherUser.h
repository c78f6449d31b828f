#ifndef TESTS_SUPPORT_ANOTHERUSER_H
#define TESTS_SUPPORT_ANOTHERUSER_H

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace support
{
// The player a permission case runs or reads as when the tests run as root, where permissions do
// not bite (nobody).
constexpr uid_t kAnotherUser = 65534;
constexpr gid_t kAnotherGroup = 65534;

// Makes `file` one the player cannot read. As root the player's `folder` goes to the other user
// and `file` alone stays root's, at 0600; as anybody else `file` gets mode 0. False when that
// could not be done.
inline bool makeUnreadableToThePlayer(const std::string& folder, const std::string& file)
{
	const bool root = geteuid() == 0;
	if (root)
	{
		const std::string user = std::to_string(kAnotherUser) + ":" + std::to_string(kAnotherGroup);
		if (std::system(("chown -R " + user + " '" + folder + "' && chown 0:0 '" + file + "'").c_str()) != 0)
			return false;
	}
	return chmod(file.c_str(), root ? 0600 : 0) == 0;
}

// Gives a folder handed to the other user back to root (nothing to do for anybody else).
inline void giveBackToRoot(const std::string& folder)
{
	if (geteuid() == 0)
		std::system(("chown -R 0:0 '" + folder + "'").c_str());
}
} // namespace support

#endif
