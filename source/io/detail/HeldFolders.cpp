/*
 * Holds one process-wide callback, set and read atomically, that names a lost folder for a path;
 * with no callback set, lostFolder returns an empty string.
 */
#include <io/detail/HeldFolders.h>
#include <atomic>

namespace io
{
namespace detail
{
namespace
{
std::atomic<LostFolderCheck> s_check{nullptr};
}

std::string lostFolder(const std::string& path)
{
	const LostFolderCheck check = s_check.load(std::memory_order_acquire);
	return check ? check(path) : std::string();
}

void setLostFolderCheck(LostFolderCheck check) { s_check.store(check, std::memory_order_release); }
}
}
