#include <io/AppDataOutputStream.h>
#include <io/FileWriter.h>
#include <io/IOException.h>
#include <io/detail/paths.h>
#include <lang/assert.h>
#include <lang/throwError.h>
#include "FileStreams.h"
#include <cerrno>
#include <exception>
#include <unistd.h>

namespace io
{
class AppDataOutputStream::Impl : public lang::Object
{
public:
	std::string m_target;
	std::string m_bytes;
	bool m_failed;

	explicit Impl(const std::string& name) :
		m_target(detail::pathUnderRoot(detail::appdataPath(), name)),
		m_failed(false)
	{
		// The file is written later, by the writer: a folder that cannot take it is refused now.
		if (access(detail::folderOf(m_target).c_str(), W_OK | X_OK) != 0)
		{
			const int error = errno;
			// A save that was never made: whoever waits on this thread's saves must know.
			FileWriter::refused();
			lang::throwError(IOException(lang::Format("Failed to open {0} for writing, with errno {1}", m_target, error)));
		}
	}

	// Only a complete version replaces the target.
	~Impl() override
	{
		if (!m_failed)
			FileWriter::write(m_target, std::move(m_bytes));
	}
};

AppDataOutputStream::AppDataOutputStream(const std::string& name) :
	OutputStream(lang::Ptr<OutputStream>()),
	m_this(new Impl(name)),
	m_uncaught(std::uncaught_exceptions())
{
}

AppDataOutputStream::~AppDataOutputStream()
{
	// Destroyed while an exception passes: the writer did not finish, so keep the old file.
	if (std::uncaught_exceptions() > m_uncaught)
	{
		m_this->m_failed = true;
		FileWriter::refused();
	}
}

void AppDataOutputStream::write(const void* data, int n)
{
	LANG_ASSERT(n >= 0);
	m_this->m_bytes.append(static_cast<const char*>(data), static_cast<size_t>(n));
}

std::string AppDataOutputStream::toString() const
{
	return m_this->m_target;
}
}
