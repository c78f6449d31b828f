#ifndef IO_STD_FILESTREAMS_H
#define IO_STD_FILESTREAMS_H

#include <string>

namespace io
{
namespace detail
{
/** A path for messages: long ones keep "... " and their last 124 characters. */
std::string shortPath(const std::string& path);
/** The full path of name under root, with one leading '/' of name removed. */
std::string pathUnderRoot(const std::string& root, const std::string& name);
/** A count for messages as plain decimals. */
std::string decimal(long long n);
/** The folder part of a path: "." when it has none. */
std::string folderOf(const std::string& path);
/** Syncs the folder itself (the names in it); false with errno when that failed. */
bool syncFolder(const std::string& folder);
/** Writes every byte to fd; false with errno when a write failed. */
bool writeAll(int fd, const std::string& bytes);
}
}

#endif
