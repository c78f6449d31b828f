#include <io/AppDataInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/FileWriter.h>
#include <io/detail/paths.h>
#include "FileStreams.h"

namespace io
{
namespace
{
// A version saved in this run and not on disk yet is read from the writer's queue.
lang::Ptr<InputStream> openUserFile(const std::string& path)
{
	std::string queued;
	if (!FileWriter::queued(path, queued))
		return new FileInputStream(path);
	ByteArrayInputStream* bytes = new ByteArrayInputStream(queued.data(), static_cast<int>(queued.size()));
	bytes->setName(path);
	return bytes;
}
}

AppDataInputStream::AppDataInputStream(const std::string& name) :
	InputStream(openUserFile(detail::pathUnderRoot(detail::appdataPath(), name)))
{
}
}
