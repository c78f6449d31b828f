#include <lang/Throwable.h>
#include <lang/OutOfMemoryException.h>
#include <lang/throwError.h>
#include <cstdio>

namespace lang
{
// Formatted once here, so that a malformed pattern fails where it is made. Nothing is logged: what
// is reported says the whole text once where it is caught (a fatal error in one block), and an
// exception handled without a word leaves none.
Throwable::Throwable(const Format& msg) : m_msg(msg)
{
	char buf[256];
	m_msg.format(buf, sizeof(buf));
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
