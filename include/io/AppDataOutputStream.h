#ifndef IO_APPDATAOUTPUTSTREAM_H
#define IO_APPDATAOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{
/**
 * A new version of a file under the user-file root. The bytes are kept
 * until the stream is destroyed, then given whole to io::FileWriter, which
 * replaces the file off the caller's thread as io::replaceFile does (a
 * unique temporary name, synced, renamed); readers of this process see the
 * new version at once. A stream destroyed by an exception leaves the old
 * file as it is.
 */
class AppDataOutputStream : public OutputStream
{
public:
	/** Throws io::IOException when the file's folder cannot take it. */
	explicit AppDataOutputStream(const std::string& name);
	~AppDataOutputStream() override;

	void write(const void* data, int n) override;
	std::string toString() const override;

private:
	class Impl;
	lang::Ptr<Impl> m_this;
	// Exceptions in flight at construction: more at destruction means the writer was interrupted.
	int m_uncaught;
};
}

#endif
