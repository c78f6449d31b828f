#include <lang/Throwable.h>
#include <lang/Debug.h>
#include <lang/OutOfMemoryException.h>
#include <lang/throwError.h>
#include <cstdio>
#include <cstring>

namespace lang
{
Throwable::Throwable(const Format& msg) : m_msg(msg)
{
	char buf[256];
	m_msg.format(buf, sizeof(buf));
	// One line: a script error's call stack follows its first line, and is said whole where the
	// error is reported, not again in part here.
	if (char* end = std::strchr(buf, '\n'))
		*end = 0;
	Debug::printf("Created Throwable( \"%s\" )\n", buf);
}

void Throwable::showExceptionDialog() const
{
	std::printf("EXCEPTION: %s\n", m_msg.format().c_str());
}

void throw_OutOfMemoryException()
{
	throwError(OutOfMemoryException());
}
}
