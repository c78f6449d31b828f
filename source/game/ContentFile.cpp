/*
 * Reads the QF3D container from a byte array filled from a bundle file or a stream. readHeader
 * checks the magic and payload length, then nextChunk or nextChunkOf walk the tagged chunks, each
 * an int tag, an int size and a body. Every size is compared with available() before use, and any
 * mismatch ends in malformed(), which throws with the file's name.
 */
#include "ContentFile.h"
#include <algorithm>
#include <io/BundleInputStream.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/throwError.h>
#include <memory>

namespace game
{
// The file stream lives to the end of the initialiser, after it has been read whole.
ContentFile::ContentFile(const std::string& bundleName) :
	m_bytes(*std::unique_ptr<io::BundleInputStream>(new io::BundleInputStream(bundleName))),
	m_in(m_bytes),
	m_name(bundleName)
{
}

ContentFile::ContentFile(io::InputStream& in) : m_bytes(in), m_in(m_bytes), m_name(in.toString()) {}

bool ContentFile::readHeader()
{
	// Without the magic the position goes back to 0, so the caller can read the same bytes as the
	// untagged layout.
	if (available() < 4 || m_in.readInt() != int(ContentTag::QF3D))
	{
		m_bytes.seek(0, io::InputStream::SEEK_BEGIN);
		return false;
	}
	const int length = m_in.readInt();
	if (length < 0 || length > available())
		malformed();
	return true;
}

bool ContentFile::nextChunk(int* tag, int* size)
{
	if (available() < 1)
		return false;
	*tag = m_in.readInt();
	*size = m_in.readInt();
	if (*size < 0 || *size > available())
		malformed();
	return true;
}

int ContentFile::nextChunkOf(uint32_t wanted, int minVersion, int maxVersion)
{
	uint32_t tag = 0;
	int end = 0;
	return nextChunkOf({{wanted, minVersion, maxVersion}}, tag, end);
}

int ContentFile::nextChunkOf(std::initializer_list<Wanted> wanted, uint32_t& tag, int& end)
{
	int found = 0, size = 0;
	while (nextChunk(&found, &size))
	{
		const Wanted* w = std::find_if(wanted.begin(), wanted.end(), [&](const Wanted& c) { return found == int(c.tag); });
		if (w == wanted.end())
		{
			skip(size);
			continue;
		}
		// A chunk too short for its version is no chunk of that tag.
		if (size < 2)
			malformed();
		// Taken before the version is read, so end marks where the body ends: available 100 and
		// size 10 give 90.
		end = available() - size;
		const int version = m_in.readShort();
		if (version >= w->minVersion && version <= w->maxVersion)
		{
			tag = w->tag;
			return version;
		}
		// The two version bytes are already read, so only size - 2 remain.
		skip(size - 2);
	}
	return 0;
}

void ContentFile::skipToEnd(int end)
{
	// Fewer bytes left than end means the reader went past the chunk.
	if (available() < end)
		malformed();
	skip(available() - end);
}

void ContentFile::skip(int n)
{
	if (n < 0 || n > available())
		malformed();
	m_bytes.skip(n);
}

void ContentFile::malformed() const
{
	lang::throwError(io::IOException(lang::Format("Malformed QF3D file: {0}", m_name)));
}
}
