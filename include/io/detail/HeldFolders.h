#ifndef IO_DETAIL_HELDFOLDERS_H
#define IO_DETAIL_HELDFOLDERS_H

#include <string>

namespace io
{
namespace detail
{
/**
 * Why `path` must not be written: it lies in a folder this process locked that is no longer at its
 * path (moved or removed while the process ran), so a write by path would make that folder again
 * or land in another copy's. "" otherwise. The writers ask before each step they cannot take back
 * (making a folder, a rename, a removal). The holder of the locks sets the check; without one,
 * nothing is refused.
 */
std::string lostFolder(const std::string& path);

typedef std::string (*LostFolderCheck)(const std::string& path);
void setLostFolderCheck(LostFolderCheck check);
}
}

#endif
